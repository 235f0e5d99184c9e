// The yardstick for Quillo's launch, memory and show: a bare Qt Quick window with one Controls
// button, drawn on the same (software) scene graph, titled as given (default "Bare Window").
// With --toggle it takes Alt+Space from the X server, as Quillo does, and each press hides the
// window or shows it again, raised and focused as Quillo shows its panel.
// Built a second time as library_window (BARE_WINDOW_WITH_LIBRARIES): the same window plus the
// fixed cost of the libraries Quillo's features need, started as Quillo starts them: Qt Widgets'
// application object, a session-bus connection, the TLS library loaded on a pool thread beside
// the first frame, libsecret's types, and a tray icon once the first frame is painted. What
// Quillo costs above it is its own code: the panel, its models, polling, album art and the
// keyring read.
// Usage: bare_window [--toggle] [TITLE]
#ifdef BARE_WINDOW_WITH_LIBRARIES
// Before Qt's headers: GLib's names a member "signals", which Qt defines as a keyword.
#include <libsecret/secret.h>
#endif

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#ifdef BARE_WINDOW_WITH_LIBRARIES
#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QPixmap>
#include <QSslConfiguration>
#include <QSystemTrayIcon>
#include <QThreadPool>
#endif

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

class AltSpaceToggle : public QAbstractNativeEventFilter
{
public:
    explicit AltSpaceToggle(QWindow *window)
        : m_window(window)
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11)
            qFatal("bare_window: --toggle needs X11");
        m_connection = x11->connection();
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_space = spaceKeycode();
        // Alt is Mod1 and NumLock Mod2 on the keymaps X servers start with; Caps Lock is Lock.
        constexpr uint16_t alt = XCB_MOD_MASK_1, numLock = XCB_MOD_MASK_2, capsLock = XCB_MOD_MASK_LOCK;
        const uint16_t combinations[] = {alt, alt | capsLock, alt | numLock, alt | numLock | capsLock};
        for (const uint16_t modifiers : combinations)
            xcb_grab_key(
                m_connection, false, m_root, modifiers, m_space, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_flush(m_connection);
        qGuiApp->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
        if (key->event != m_root || key->detail != m_space)
            return false;
        if (m_window->isVisible()) {
            m_window->hide();
        } else {
            m_window->show();
            m_window->raise();
            m_window->requestActivate();
        }
        return true;
    }

private:
    xcb_keycode_t spaceKeycode() const
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const uint8_t count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
            xcb_get_keyboard_mapping_reply(
                m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr),
            &std::free);
        if (!reply || !reply->keysyms_per_keycode)
            qFatal("bare_window: no keyboard mapping");
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
        for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(reply.get()); ++i) {
            if (keysyms[i] == 0x0020)
                return xcb_keycode_t(setup->min_keycode + i / reply->keysyms_per_keycode);
        }
        qFatal("bare_window: no key gives a space");
    }

    QWindow *m_window;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_space = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
#ifdef BARE_WINDOW_WITH_LIBRARIES
    QApplication app(argc, argv);
    const QString defaultTitle = QStringLiteral("Library Window");
    // Connects to the session bus, as Quillo does at launch.
    QDBusConnection::sessionBus().isConnected();
    QThreadPool::globalInstance()->start([] {
        QSslConfiguration::defaultConfiguration();
        g_type_ensure(secret_service_get_type());
    });
    std::unique_ptr<QSystemTrayIcon> tray;
#else
    QGuiApplication app(argc, argv);
    const QString defaultTitle = QStringLiteral("Bare Window");
#endif
    QStringList arguments = app.arguments().mid(1);
    const bool toggle = arguments.removeAll(QStringLiteral("--toggle")) > 0;
    const QString title = arguments.value(0, defaultTitle);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nimport QtQuick.Controls\n"
                    "Window { width: 370; height: 460; visible: true; title: \""
        + title.toUtf8() + "\"\n  Button { anchors.centerIn: parent; text: \"Play\" } }");
    auto *window = engine.rootObjects().isEmpty()
        ? nullptr
        : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
#ifdef BARE_WINDOW_WITH_LIBRARIES
    if (window) {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [&tray] {
                QPixmap icon(22, 22);
                icon.fill(Qt::darkGreen);
                tray = std::make_unique<QSystemTrayIcon>(QIcon(icon));
                tray->show();
            },
            Qt::ConnectionType(Qt::AutoConnection | Qt::SingleShotConnection));
    }
#endif
    std::unique_ptr<AltSpaceToggle> shortcut;
    if (toggle && window)
        shortcut = std::make_unique<AltSpaceToggle>(window);
    return app.exec();
}
