#include "AppDelegate.h"

#include "AppConstants.h"
#include "QuilloMain.h"
#include "desktop/PortalShortcut.h"
#include "desktop/TrayIcon.h"
#include "desktop/X11Shortcut.h"
#include "interface/ShortcutStatus.h"
#include "playback/Player.h"
#include "shared/Network.h"
#include "shared/Settings.h"
#include "websearch/Account.h"
#include "websearch/Search.h"
#include "window/PanelActions.h"
#include "window/PanelFrame.h"
#include "window/QuilloPanel.h"
#include "window/WindowConstants.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QScreen>
#include <QSettings>

// The Quillo module's type registration, generated into the library; naming it links it in.
void qml_register_types_Quillo();

AppDelegate::AppDelegate(const QUrl &content, QObject *parent)
    : QObject(parent)
    , m_player(new Player(this))
    , m_account(std::make_unique<Account>())
    , m_search(std::make_unique<Search>(m_account.get()))
    , m_contentUrl(content)
{
    m_frameSave.setSingleShot(true);
    m_frameSave.setInterval(App::frameSaveDelay);
    connect(&m_frameSave, &QTimer::timeout, this, &AppDelegate::saveFrame);
}

AppDelegate::~AppDelegate()
{
    // A frame moved just before quitting is still remembered.
    if (m_frameSave.isActive())
        saveFrame();
}

bool AppDelegate::launch()
{
    // The TLS library loads on a pool thread while the panel is built, so the first download of
    // album art does not hold up the first frame.
    prepareNetwork();
    createPanel();
    if (!createContent())
        return false;
    placePanel();
    // The panel in front with the keyboard focus, the search field not asked for.
    show(false);
    // The stored Web connection, restored in the background.
    m_account->restoreConnection();
    // The tray icon and the shortcut show nothing in the first frame, so they wait until that
    // frame is painted: at once after it (a frame painted on the GUI thread), or from the event
    // loop. Should no frame come (a window manager that keeps the panel unmapped), they come a
    // little later all the same.
    connect(m_panel.get(), &QQuickWindow::frameSwapped, this, &AppDelegate::finishLaunch,
        Qt::ConnectionType(Qt::AutoConnection | Qt::SingleShotConnection));
    QTimer::singleShot(App::launchRestDelay, this, &AppDelegate::finishLaunch);
    return true;
}

void AppDelegate::finishLaunch()
{
    // Once, by whichever comes first: the first frame or the timer.
    if (m_tray)
        return;
    createTray();
    // The shortcut's outcome arrives while the panel is already up.
    registerShortcut();
}

void AppDelegate::createPanel()
{
    // A borderless floating tool window, kept out of the taskbar.
    m_panel = std::make_unique<QuilloPanel>();
}

bool AppDelegate::createContent()
{
    [[maybe_unused]] volatile auto registration = &qml_register_types_Quillo;
    m_engine = new QQmlEngine(this);
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    // The engine's own downloads keep the limits of the program's HTTP client.
    static NetworkFactory networkFactory;
    m_engine->setNetworkAccessManagerFactory(&networkFactory);
    QQmlComponent component(m_engine, m_contentUrl);
    m_host = new PanelActions(m_panel.get(), this);
    // A component with errors is never asked to create: Qt crashes on that.
    std::unique_ptr<QObject> root(component.isError()
            ? nullptr
            : component.createWithInitialProperties(
                  {{QStringLiteral("player"), QVariant::fromValue(m_player)},
                      {QStringLiteral("search"), QVariant::fromValue(m_search.get())},
                      {QStringLiteral("host"), QVariant::fromValue<PanelHost *>(m_host)}}));
    if (!qobject_cast<QQuickItem *>(root.get())) {
        qWarning().noquote() << "Quillo: the panel's content did not load:" << component.errorString();
        return false;
    }
    m_content.reset(static_cast<QQuickItem *>(root.release()));
    // The content fills the window; only resize changes the window's size.
    m_content->setParentItem(m_panel->contentItem());
    QQmlProperty(m_content.get(), QStringLiteral("anchors.fill"))
        .write(QVariant::fromValue(m_panel->contentItem()));
    return true;
}

void AppDelegate::placePanel()
{
    // The saved frame when it still lies on a screen, else the top right of the work area;
    // either way at the content size.
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    const QScreen *primary = QGuiApplication::primaryScreen();
    m_panel->placeAt(PanelFrame::launched(savedFrame(), screens,
        primary ? std::optional(primary->availableGeometry()) : std::nullopt, window::contentSize));
    // Every move by the user is remembered, once it settles.
    connect(m_panel.get(), &QuilloPanel::placeChanged, &m_frameSave, qOverload<>(&QTimer::start));
}

void AppDelegate::createTray()
{
    m_tray = new TrayIcon(this);
    connect(m_tray, &TrayIcon::clicked, this, [this] { toggle(); });
    m_tray->show();
}

void AppDelegate::toggle(uint32_t time, const QString &startupId)
{
    if (!m_panel)
        return;
    if (m_panel->isVisible())
        hidePanel();
    else
        show(true, time, startupId);
}

void AppDelegate::show(bool focusSearch, uint32_t time, const QString &startupId)
{
    if (!m_panel)
        return;
    // The user may have freed Alt+Space in the window manager since it was refused.
    retryGrab();
    m_panel->bringForward(time, startupId);
    if (focusSearch)
        emit m_host->searchFocusRequested();
}

void AppDelegate::hidePanel()
{
    if (m_panel)
        m_panel->hidePanel();
}

QCoro::Task<> AppDelegate::registerShortcut()
{
    QPointer self(this);
    ShortcutStatus *status = m_host->shortcut();
    status->setTray(TrayIcon::available());
    // The X server's grab is in place at once; the portal may take a while to answer, or never.
    m_grab = new X11Shortcut(this);
    connect(m_grab, &X11Shortcut::activated, this, [this](uint32_t time) { toggle(time); });
    const bool grabbed = m_grab->grab();
    // On XWayland the grab hears only keys pressed while an X11 window has the keyboard, so there
    // only the portal's answer tells.
    const bool wayland = waylandSession();
    if (!wayland)
        status->setState(grabbed ? ShortcutStatus::State::Grabbed : ShortcutStatus::State::InUse);

    m_portal = new PortalShortcut(this);
    connect(m_portal, &PortalShortcut::activated, this, [this](const QString &token) { toggle(0, token); });
    // GNOME answers a first bind only after the user confirmed it in a dialog; elsewhere a portal
    // that does not answer is more likely hung, and a grab that holds needs no word.
    const bool gnome = gnomeDesktop();
    status->setGnome(gnome);
    connect(m_portal, &PortalShortcut::confirmingChanged, status, [status, gnome](bool confirming) {
        if (confirming && gnome && status->state() != ShortcutStatus::State::Grabbed)
            status->setState(ShortcutStatus::State::Confirming);
    });
    const std::optional<QString> bound = co_await m_portal->bind(portalSessionToken());
    if (!self)
        co_return;
    if (bound) {
        // The desktop's shortcut reaches Quillo from every window; the grab would only stand in
        // its way.
        delete m_grab;
        m_grab = nullptr;
        const QString keys = bound->isEmpty() ? ShortcutStatus::defaultKeys() : *bound;
        connect(m_portal, &PortalShortcut::windowMenuChanged, this, [this, keys] { followWindowMenu(keys); });
        showBoundKeys(keys, gnome);
        emit shortcutRegistered(true);
        co_return;
    }
    if (wayland) {
        status->setState(ShortcutStatus::State::Unreachable);
        emit shortcutRegistered(false);
        co_return;
    }
    if (status->state() == ShortcutStatus::State::Confirming)
        status->setState(grabbed ? ShortcutStatus::State::Grabbed : ShortcutStatus::State::InUse);
    emit shortcutRegistered(grabbed);
}

void AppDelegate::retryGrab()
{
    ShortcutStatus *status = m_host ? m_host->shortcut() : nullptr;
    if (!m_grab || !status || status->state() != ShortcutStatus::State::InUse)
        return;
    if (m_grab->grab())
        status->setState(ShortcutStatus::State::Grabbed);
    else
        status->setTray(TrayIcon::available());
}

void AppDelegate::showBoundKeys(const QString &keys, bool gnome)
{
    // GNOME binds the keys the user chose even when its window menu keeps them; they then never
    // reach Quillo.
    const bool kept = gnome && m_portal->keptByWindowMenu(keys);
    m_host->shortcut()->setState(
        kept ? ShortcutStatus::State::WindowMenu : ShortcutStatus::State::Bound, keys);
}

QCoro::Task<> AppDelegate::followWindowMenu(QString keys)
{
    QPointer self(this);
    const bool wasKept = m_host->shortcut()->state() == ShortcutStatus::State::WindowMenu;
    if (wasKept && !m_portal->keptByWindowMenu(keys)) {
        // GNOME takes the keys of a shortcut for it when the shortcut is bound: bound while the
        // window menu held them, they reach Quillo once bound again.
        const std::optional<QString> bound = co_await m_portal->bind(portalSessionToken());
        if (!self)
            co_return;
        if (!bound) {
            m_host->shortcut()->setState(ShortcutStatus::State::Unreachable);
            co_return;
        }
        if (!bound->isEmpty())
            keys = *bound;
    }
    showBoundKeys(keys, true);
}

bool AppDelegate::gnomeDesktop()
{
    const QList<QByteArray> desktops = qgetenv("XDG_CURRENT_DESKTOP").split(':');
    return desktops.contains("GNOME");
}

bool AppDelegate::waylandSession()
{
    return QuilloMain::waylandSession(qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"));
}

QString AppDelegate::portalSessionToken()
{
    QSettings settings = Settings::store();
    QString token = settings.value(App::portalTokenKey).toString();
    if (!PortalShortcut::isSessionToken(token)) {
        token = PortalShortcut::newSessionToken();
        settings.setValue(App::portalTokenKey, token);
    }
    return token;
}

std::optional<QRect> AppDelegate::savedFrame() const
{
    return PanelFrame::saved(Settings::store().value(App::frameKey));
}

void AppDelegate::saveFrame()
{
    if (const std::optional<QRect> place = m_panel ? m_panel->place() : std::nullopt)
        Settings::save(App::frameKey, *place);
}
