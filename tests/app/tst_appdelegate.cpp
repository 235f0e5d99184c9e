#include "GnomeSettings.h"
#include "XTools.h"
#include "app/AppConstants.h"
#include "app/AppDelegate.h"
#include "interface/ShortcutStatus.h"
#include "playback/Player.h"
#include "shared/Settings.h"
#include "window/PanelActions.h"
#include "window/QuilloPanel.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <memory>

using namespace Qt::StringLiterals;

// The application delegate with the real panel content on an X server of its own (1440 x 875,
// bare or under openbox), the test's session bus and, where a test starts it, the fake portal.
class AppDelegateTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstLaunch();
    void savedFrames_data();
    void savedFrames();
    void frameSurvivesARestart();
    void resizeKeepsTheTopRightCorner_data();
    void resizeKeepsTheTopRightCorner();
    void placeOutlivesASizeThatDoesNotFit();
    void resizeToTheCurrentSizeDoesNothing();
    void dragFollowsThePointer();
    void pointer_data();
    void pointer();
    void toggle();
    void showWhileVisible();
    void closuresOutliveTheDelegate();
    void viewsReachTheClosures();
    void viewsHearThePanel();
    void launchesAreCompleted();
    void contentThatCannotLoadEndsTheLaunch();
    void activationFromAnotherApplication();
    void altSpaceToggles_data();
    void altSpaceToggles();
    void altSpaceHeldElsewhere();
    void freedAltSpaceIsTakenAtTheNextShow();
    void portalShortcut();
    void portalRefusalFallsBackToTheGrab();
    void portalDrafts_data();
    void portalDrafts();
    void portalSessionIsKeptAcrossLaunches();
    void hungPortalLeavesTheGrabWorking();
    void gnomeAsksInADialogAndKeepsTheWindowMenu();
    void launchFinishesWithoutAFrame();
    void waylandSessionSaysWhatToDo_data();
    void waylandSessionSaysWhatToDo();

private:
    void launch();
    QRect frame() const { return m_delegate->panel()->geometry(); }
    // The smallest and largest sizes the panel's WM_NORMAL_HINTS allow, as the window manager
    // reads them.
    QPair<QSize, QSize> sizeHints() const;
    ShortcutStatus *shortcut() const { return host()->shortcut(); }
    PanelHost *host() const { return m_delegate->content()->property("host").value<PanelHost *>(); }
    // What the content heard from its host, in order.
    QStringList heard() const { return m_delegate->content()->property("heard").toStringList(); }
    int heard(const QString &name) const { return int(heard().count(name)); }
    void forgetHeard() const { m_delegate->content()->setProperty("heard", QStringList()); }
    void startPortal();
    static QString portal(const QString &method, const QVariantList &arguments = {});

    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<QSignalSpy> m_registered;
    QProcess m_portal;
};

namespace {

// True once xdotool has exited without an error, so the pointer has been sent on its way before
// the test goes on.
bool pointerAt(QPoint point)
{
    return XTools::xdotool({"mousemove", QString::number(point.x()), QString::number(point.y())});
}

// Another X client holding Alt+Space, as a desktop that binds it itself does.
class OtherGrab
{
public:
    // A connection of its own makes this a separate client to the X server, which settles key
    // grabs between clients.
    OtherGrab()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
    }
    // Closing the connection makes the X server drop the grab, so the keys are free again when the
    // object goes out of scope.
    ~OtherGrab() { xcb_disconnect(m_connection); }

    // Grabs Alt (Mod1) with the space key; false when another client holds it.
    bool grab()
    {
        const xcb_keycode_t space = 65;
        // The checked request waits for the server's verdict: a null error means the grab was
        // granted, while a combination already grabbed by another client comes back as an error.
        xcb_generic_error_t *error = xcb_request_check(m_connection,
            xcb_grab_key_checked(
                m_connection, true, m_root, XCB_MOD_MASK_1, space, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return !error;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
};

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString searchFocusRequested = QStringLiteral("searchFocusRequested");
const QString keyboardReleased = QStringLiteral("keyboardReleased");
const QString pointerPressed = QStringLiteral("pointerPressed");

} // namespace

QPair<QSize, QSize> AppDelegateTest::sizeHints() const
{
    const QString hints = XTools::property(m_delegate->panel()->winId(), u"WM_NORMAL_HINTS"_s);
    const auto read = [&hints](const QString &which) {
        const QRegularExpressionMatch match
            = QRegularExpression(u"program specified "_s + which + u" size: (\\d+) by (\\d+)"_s).match(hints);
        return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
    };
    return {read(u"minimum"_s), read(u"maximum"_s)};
}

void AppDelegateTest::init()
{
    QSettings(Settings::organization, Settings::application).remove(App::frameKey);
}

void AppDelegateTest::cleanup()
{
    // The spy goes before the delegate it watches.
    m_registered.reset();
    m_delegate.reset();
    if (m_portal.state() != QProcess::NotRunning) {
        m_portal.kill();
        m_portal.waitForFinished();
        // The bus may drop the name a little after the process ends. Waiting for that keeps the
        // next test, which may count on there being no portal, from meeting this one.
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(portalService));
    }
}

void AppDelegateTest::launch()
{
    // Plain content of a fixed size: what is measured here is the window, not the interface.
    m_delegate = std::make_unique<AppDelegate>(QUrl(QStringLiteral("qrc:/tests/PlainContent.qml")));
    // Connected before launch() because a spy records only what is emitted after it was made.
    m_registered = std::make_unique<QSignalSpy>(m_delegate.get(), &AppDelegate::shortcutRegistered);
    m_delegate->launch();
    QVERIFY(m_delegate->content());
    // Being shown is not enough: tests send keys and compare geometry right away, so the window
    // must be on the screen and hold the focus first.
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate->panel()->isExposed(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate->panel()->isActive(), 10000);
}

void AppDelegateTest::startPortal()
{
    m_portal.start(QStringLiteral(QUILLO_FAKE_PORTAL), {});
    QVERIFY(m_portal.waitForStarted());
    // A started process has not necessarily claimed its bus name yet, and a launch before that
    // would find no portal.
    QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(portalService));
}

// Calls the fake portal's own control interface, by which a test sets its behaviour or reads what
// it was asked. A list comes back joined by line breaks and a reply without values as an empty
// string; a failed call returns its error text, so a comparison that fails shows the cause.
QString AppDelegateTest::portal(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        portalService, QStringLiteral("/FakePortal"), QStringLiteral("local.quillo.FakePortal"), method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage()
                                                      : reply.arguments().value(0).toStringList().join(u'\n');
}

void AppDelegateTest::firstLaunch()
{
    launch();
    QTRY_COMPARE(frame(), QRect(1046, 45, 370, 460));
    QCOMPARE(m_delegate->panel()->title(), u"Spotify Quillo"_s);
    // A fixed size, so that tiling window managers float the panel.
    QCOMPARE(sizeHints(), qMakePair(QSize(370, 460), QSize(370, 460)));
    QCOMPARE(heard(searchFocusRequested), 0);
    // The content fills the panel and was given the models and the host.
    QCOMPARE(m_delegate->content()->size(), QSizeF(370, 460));
    QCOMPARE(m_delegate->content()->property("player").value<Player *>(), m_delegate->player());
    QVERIFY(host());
}

void AppDelegateTest::savedFrames_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("moved panel") << QRect(200, 300, 370, 460) << QRect(200, 300, 370, 460);
    // A saved bar is opened again at full size: its right edge, 1096 + 320 = 1416, and its top,
    // 45, are kept, so the left edge becomes 1416 - 370 = 1046.
    QTest::newRow("folded bar keeps its top-right corner")
        << QRect(1096, 45, 320, 76) << QRect(1046, 45, 370, 460);
    // Its left edge, 1800, lies beyond the 1440 pixels of the only screen, so the saved place is
    // given up for the default one.
    QTest::newRow("on a monitor no longer there") << QRect(1800, 300, 370, 460) << QRect(1046, 45, 370, 460);
}

void AppDelegateTest::savedFrames()
{
    QFETCH(QRect, saved);
    QFETCH(QRect, expected);
    // Has to be stored before launch(), as the delegate chooses its first frame then.
    QSettings(Settings::organization, Settings::application).setValue(App::frameKey, saved);
    launch();
    QTRY_COMPARE(frame(), expected);
}

void AppDelegateTest::frameSurvivesARestart()
{
    launch();
    QTRY_COMPARE(frame(), QRect(1046, 45, 370, 460));
    // Moved as a user would, by the X server.
    QVERIFY(XTools::xdotool({"windowmove", QString::number(m_delegate->panel()->winId()), "140", "220"}));
    QTRY_COMPARE(frame().topLeft(), QPoint(140, 220));
    // Written once the panel keeps still, not only when Quillo quits.
    QTRY_COMPARE(QSettings(Settings::organization, Settings::application).value(App::frameKey).toRect(),
        QRect(140, 220, 370, 460));
    // Moved again and closed at once: the last place is remembered all the same.
    QVERIFY(XTools::xdotool({"windowmove", QString::number(m_delegate->panel()->winId()), "160", "240"}));
    QTRY_COMPARE(frame().topLeft(), QPoint(160, 240));
    // init() does not run between these two launches, so the second delegate reads the frame the
    // first one left in the settings.
    m_delegate.reset();
    launch();
    QTRY_COMPARE(frame(), QRect(160, 240, 370, 460));
}

void AppDelegateTest::resizeKeepsTheTopRightCorner_data()
{
    QTest::addColumn<QRect>("start");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QRect>("expected");

    // Neither edge of the top-right corner moves: the right stays at 1370 and the top at 15, and
    // only the bottom comes up.
    QTest::newRow("folding keeps the top edge")
        << QRect(1000, 15, 370, 460) << QSizeF(370, 120) << QRect(1000, 15, 370, 120);
    // Keeping the right edge would leave it at 1200 + 370 = 1570. It is pulled in to 1440, so the
    // left edge becomes 1440 - 370 = 1070.
    QTest::newRow("past the right edge is pulled in")
        << QRect(1200, 255, 370, 120) << QSizeF(370, 460) << QRect(1070, 255, 370, 460);
    // With its top kept at 705 the panel would reach down to 1165 on a screen 875 high. It is
    // moved up until it ends at 875, which puts the top at 875 - 460 = 415.
    QTest::newRow("the bottom edge holds")
        << QRect(100, 705, 370, 120) << QSizeF(370, 460) << QRect(100, 415, 370, 460);
    // The right edge stays at 1416, so the narrower bar starts at 1416 - 320 = 1096.
    QTest::newRow("to the folded bar")
        << QRect(1046, 45, 370, 460) << QSizeF(320, 76) << QRect(1096, 45, 320, 76);
    QTest::newRow("fractions round") << QRect(1046, 45, 370, 460) << QSizeF(370.4, 299.6)
                                     << QRect(1046, 45, 370, 300);
    // Ending at 875 would need a top of 875 - 1000 = -125. The top wins and stops at 0, and the
    // panel runs out at the bottom instead.
    QTest::newRow("taller than the work area keeps its top inside")
        << QRect(1046, 45, 370, 460) << QSizeF(370, 1000) << QRect(1046, 0, 370, 1000);
}

void AppDelegateTest::resizeKeepsTheTopRightCorner()
{
    QFETCH(QRect, start);
    QFETCH(QSizeF, size);
    QFETCH(QRect, expected);
    launch();
    QTRY_COMPARE(frame(), QRect(1046, 45, 370, 460));
    // The content's size, then the user's move to the start, through the X server.
    host()->resize(start.size());
    QTRY_COMPARE(frame().size(), start.size());
    if (frame() != start) {
        QSignalSpy xs(m_delegate->panel(), &QWindow::xChanged);
        QSignalSpy ys(m_delegate->panel(), &QWindow::yChanged);
        QVERIFY(XTools::xdotool({"windowmove", QString::number(m_delegate->panel()->winId()),
            QString::number(start.x()), QString::number(start.y())}));
        QTRY_COMPARE(frame(), start);
        // Qt has told the panel of the move, not only recorded the frame.
        QTRY_VERIFY(xs.count() + ys.count() > 0);
    }
    host()->resize(size);
    // Not while the caller may still be laying itself out.
    QCOMPARE(frame(), start);
    QTRY_COMPARE(frame(), expected);
    QCOMPARE(sizeHints(), qMakePair(expected.size(), expected.size()));
}

void AppDelegateTest::placeOutlivesASizeThatDoesNotFit()
{
    launch();
    QTRY_COMPARE(frame(), QRect(1046, 45, 370, 460));
    // The user moves the panel near the bottom; that is saved.
    QVERIFY(XTools::xdotool({"windowmove", QString::number(m_delegate->panel()->winId()), "300", "400"}));
    QTRY_COMPARE(frame(), QRect(300, 400, 370, 460));
    QTRY_COMPARE(QSettings(Settings::organization, Settings::application).value(App::frameKey).toRect(),
        QRect(300, 400, 370, 460));
    // Too tall for the screen below it, then far too tall for the screen at all: pulled inside
    // while it lasts, and nothing of it saved.
    host()->resize(QSizeF(370, 540));
    QTRY_COMPARE(frame(), QRect(300, 335, 370, 540));
    host()->resize(QSizeF(370, 19236));
    QTRY_COMPARE(frame(), QRect(300, 0, 370, 19236));
    host()->resize(QSizeF(370, 460));
    QTRY_COMPARE(frame(), QRect(300, 400, 370, 460));
    QTest::qWait(600); // past the delay after which a move is saved
    QCOMPARE(QSettings(Settings::organization, Settings::application).value(App::frameKey).toRect(),
        QRect(300, 400, 370, 460));
}

void AppDelegateTest::resizeToTheCurrentSizeDoesNothing()
{
    launch();
    const QRect stickingOut(1200, 255, 370, 120);
    m_delegate->panel()->setFrame(stickingOut);
    QTRY_COMPARE(frame(), stickingOut);
    host()->resize(QSizeF(370, 120));
    QTest::qWait(300);
    QCOMPARE(frame(), stickingOut);
}

void AppDelegateTest::dragFollowsThePointer()
{
    launch();
    QTRY_COMPARE(frame().topLeft(), QPoint(1046, 45));
    QVERIFY(pointerAt({500, 375}));
    host()->move(true);
    QCOMPARE(frame().topLeft(), QPoint(1046, 45));
    QVERIFY(pointerAt({520, 385}));
    host()->move(true);
    QTRY_COMPARE(frame().topLeft(), QPoint(1066, 55));
    // A missed step does not drift: the drag is measured from where it began.
    QVERIFY(pointerAt({560, 365}));
    QVERIFY(pointerAt({530, 395}));
    host()->move(true);
    QTRY_COMPARE(frame().topLeft(), QPoint(1076, 65));
    host()->move(false);
    QVERIFY(pointerAt({700, 500}));
    host()->move(true);
    QTest::qWait(100);
    QCOMPARE(frame().topLeft(), QPoint(1076, 65));
    QVERIFY(pointerAt({690, 520}));
    host()->move(true);
    QTRY_COMPARE(frame().topLeft(), QPoint(1066, 85));
    // Where the drag left the panel is its place, and is saved.
    host()->move(false);
    QTRY_COMPARE(QSettings(Settings::organization, Settings::application).value(App::frameKey).toRect(),
        QRect(1066, 85, 370, 460));
}

void AppDelegateTest::pointer_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("inside");

    QTest::newRow("inside") << QPoint(1200, 200) << false << true << true;
    QTest::newRow("inside, button held") << QPoint(1200, 200) << true << true << true;
    QTest::newRow("top-left pixel") << QPoint(1046, 45) << false << true << true;
    // The panel covers the columns 1046 to 1415, so 1416 is the first one outside.
    QTest::newRow("just right of it") << QPoint(1416, 200) << false << true << false;
    QTest::newRow("elsewhere, button held") << QPoint(300, 600) << true << true << false;
    // The position lies within the frame the panel had, but a hidden panel has no inside.
    QTest::newRow("where the hidden panel was") << QPoint(1200, 200) << false << false << false;
}

void AppDelegateTest::pointer()
{
    QFETCH(QPoint, position);
    QFETCH(bool, held);
    QFETCH(bool, visible);
    QFETCH(bool, inside);
    launch();
    QTRY_COMPARE(frame(), QRect(1046, 45, 370, 460));
    if (!visible)
        m_delegate->hidePanel();
    QVERIFY(pointerAt(position));
    if (held)
        QVERIFY(XTools::xdotool({"mousedown", "1"}));
    const PanelHost::Pointer reading = host()->pointer();
    // Released before the comparisons, since a failing one returns at once and would leave the
    // button down for the tests that follow.
    if (held)
        QVERIFY(XTools::xdotool({"mouseup", "1"}));
    QCOMPARE(reading.inside, inside);
    QCOMPARE(reading.primaryDown, held);
}

void AppDelegateTest::toggle()
{
    launch();
    forgetHeard();
    m_delegate->toggle();
    QVERIFY(!m_delegate->panel()->isVisible());
    QCOMPARE(heard(), QStringList{keyboardReleased});
    forgetHeard();
    m_delegate->toggle();
    // Qt reports a window it has just hidden as exposed and active until the X server says
    // otherwise, so the panel's coming back is told by the focus request that goes with it.
    QTRY_COMPARE_WITH_TIMEOUT(heard(searchFocusRequested), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate->panel()->isActive(), 10000);
    QCOMPARE(frame(), QRect(1046, 45, 370, 460));
}

void AppDelegateTest::showWhileVisible()
{
    launch();
    forgetHeard();
    m_delegate->show(true);
    QCOMPARE(heard(), QStringList{searchFocusRequested});
    m_delegate->show(false);
    QCOMPARE(heard(searchFocusRequested), 1);
    QVERIFY(m_delegate->panel()->isVisible());
}

void AppDelegateTest::closuresOutliveTheDelegate()
{
    launch();
    PanelActions actions(m_delegate->panel());
    QVERIFY(pointerAt({1200, 200}));
    QTRY_COMPARE(actions.pointer().inside, true);
    actions.resize(QSizeF(320, 76)); // queued; runs after the panel is gone
    m_delegate.reset();
    actions.hide();
    actions.pin(false);
    actions.move(true);
    actions.releaseKeyboard();
    QCOMPARE(actions.pointer().inside, false);
    QTest::qWait(50);
}

void AppDelegateTest::viewsReachTheClosures()
{
    launch();
    QTRY_COMPARE(frame(), QRect(1046, 45, 370, 460));
    // As the panel's views call them, from QML with QML's own values.
    QQmlExpression expression(qmlContext(m_delegate->content()), m_delegate->content(),
        u"host.pin(false); host.resize(Qt.size(320, 76))"_s);
    expression.evaluate();
    QVERIFY2(!expression.hasError(), qPrintable(expression.error().toString()));
    QVERIFY(!m_delegate->panel()->pinned());
    QTRY_COMPARE(frame(), QRect(1096, 45, 320, 76));
    QQmlExpression hide(qmlContext(m_delegate->content()), m_delegate->content(), u"host.hide()"_s);
    hide.evaluate();
    QVERIFY(!m_delegate->panel()->isVisible());
}

void AppDelegateTest::viewsHearThePanel()
{
    launch();
    QTRY_COMPARE(frame(), QRect(1046, 45, 370, 460));
    forgetHeard();
    QVERIFY(pointerAt({1200, 200}));
    QVERIFY(XTools::xdotool({"click", "1"}));
    QTRY_COMPARE(heard(), QStringList{pointerPressed});
    forgetHeard();
    host()->releaseKeyboard();
    QCOMPARE(heard(), QStringList{keyboardReleased});
}

void AppDelegateTest::launchesAreCompleted()
{
    // A launcher listens on the root window for the message that ends its busy feedback.
    xcb_connection_t *launcher = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(launcher)).data->root;
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(launcher, root, XCB_CW_EVENT_MASK, &events);
    xcb_flush(launcher);

    launch();
    m_delegate->hidePanel();
    const QString id = u"menu-7-host-quillo-1_TIME0"_s;
    m_delegate->show(true, 0, id);
    QByteArray message;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            while (xcb_generic_event_t *event = xcb_poll_for_event(launcher)) {
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto *client = reinterpret_cast<xcb_client_message_event_t *>(event);
                    message.append(reinterpret_cast<const char *>(client->data.data8), 20);
                }
                std::free(event);
            }
            return message.contains('\0');
        }(),
        10000);
    xcb_disconnect(launcher);
    QCOMPARE(message.left(message.indexOf('\0')), "remove: ID=\"" + id.toUtf8() + '"');
    QVERIFY(XTools::property(m_delegate->panel()->winId(), QStringLiteral("_NET_STARTUP_ID"))
            .endsWith(QLatin1Char('"') + id + QLatin1Char('"')));
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate->panel()->isActive(), 10000);
}

void AppDelegateTest::contentThatCannotLoadEndsTheLaunch()
{
    m_delegate = std::make_unique<AppDelegate>(QUrl(QStringLiteral("qrc:/tests/MissingModule.qml")));
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(u"^Quillo: the panel's content did not load:.*QtQuick.NotInstalledHere"_s));
    QVERIFY(!m_delegate->launch());
    QCOMPARE(m_delegate->content(), nullptr);
    QVERIFY(!m_delegate->panel()->isVisible());
}

void AppDelegateTest::activationFromAnotherApplication()
{
    launch();
    QProcess other;
    other.start(QStringLiteral("xmessage"), {"-geometry", "400x200+600+300", "another application"});
    QVERIFY(other.waitForStarted());
    QString id;
    // Each try stores its result in id, which keeps the window found by the last one for the
    // commands below.
    QTRY_VERIFY_WITH_TIMEOUT(
        !(id = XTools::run("xdotool", {"search", "--onlyvisible", "--name", "xmessage"}).trimmed()).isEmpty(),
        10000);
    // windowactivate asks the window manager to switch windows, so it needs one; on the bare
    // server windowfocus sets the input focus directly.
    QVERIFY(XTools::xdotool(
        {XTools::windowManager() ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus"), id}));
    QTRY_VERIFY_WITH_TIMEOUT(!m_delegate->panel()->isActive(), 10000);
    // The panel is still visible but has lost the focus, so show() has to win it back rather than
    // merely show the window.
    m_delegate->show(true);
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate->panel()->isActive(), 10000);
    // The second round starts from a hidden panel: the other window takes the focus after the
    // hide, and the next toggle must bring back both the panel and the focus.
    m_delegate->toggle();
    QVERIFY(XTools::xdotool(
        {XTools::windowManager() ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus"), id}));
    m_delegate->toggle();
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate->panel()->isActive(), 10000);
    other.kill();
    other.waitForFinished();
}

void AppDelegateTest::altSpaceToggles_data()
{
    QTest::addColumn<QString>("lock");
    QTest::newRow("plain") << QString();
    QTest::newRow("with Caps Lock on") << u"Caps_Lock"_s;
    QTest::newRow("with Num Lock on") << u"Num_Lock"_s;
}

void AppDelegateTest::altSpaceToggles()
{
    if (XTools::windowManager())
        QSKIP("openbox holds Alt+Space for its window menu.");
    QFETCH(QString, lock);
    launch();
    QSignalSpy &registered = *m_registered;
    QTRY_COMPARE(registered.size(), 1);
    QCOMPARE(registered.at(0).at(0).toBool(), true);
    QCOMPARE(shortcut()->state(), ShortcutStatus::State::Grabbed);
    QCOMPARE(shortcut()->reminder(), u"ALT SPACE  show / hide"_s);
    if (!lock.isEmpty())
        QVERIFY(XTools::xdotool({"key", lock}));
    forgetHeard();
    QVERIFY(XTools::xdotool({"key", "alt+space"}));
    QTRY_VERIFY(!m_delegate->panel()->isVisible());
    QVERIFY(XTools::xdotool({"key", "alt+space"}));
    // Qt reports a window it has just hidden as exposed and active until the X server says
    // otherwise, so the panel's coming back is told by the focus request that goes with it.
    QTRY_COMPARE_WITH_TIMEOUT(heard(searchFocusRequested), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate->panel()->isActive(), 10000);
    if (!lock.isEmpty())
        QVERIFY(XTools::xdotool({"key", lock}));
}

void AppDelegateTest::altSpaceHeldElsewhere()
{
    // Under openbox the window manager holds it; on a bare server another client does.
    OtherGrab other;
    QVERIFY(XTools::windowManager() || other.grab());
    launch();
    QSignalSpy &registered = *m_registered;
    QTRY_COMPARE(registered.size(), 1);
    QCOMPARE(registered.at(0).at(0).toBool(), false);
    QCOMPARE(shortcut()->state(), ShortcutStatus::State::InUse);
    QVERIFY(shortcut()->notice().startsWith(u"Alt+Space is in use."_s));
    QVERIFY(!shortcut()->reminder().contains(u"ALT SPACE"_s));
    QCOMPARE(shortcut()->hideHelp(), u"Hide"_s);
    // Told in a place of its own, not on the line Spotify's polls write.
    QCOMPARE(m_delegate->player()->error(), QString());
    QVERIFY(m_delegate->panel()->isVisible());
    QCOMPARE(frame(), QRect(1046, 45, 370, 460));
}

void AppDelegateTest::freedAltSpaceIsTakenAtTheNextShow()
{
    if (XTools::windowManager())
        QSKIP("openbox holds Alt+Space for its window menu.");
    auto other = std::make_unique<OtherGrab>();
    QVERIFY(other->grab());
    launch();
    QTRY_COMPARE(m_registered->size(), 1);
    QCOMPARE(shortcut()->state(), ShortcutStatus::State::InUse);
    // Still held: a show from the tray changes nothing.
    m_delegate->toggle();
    m_delegate->toggle();
    QCOMPARE(shortcut()->state(), ShortcutStatus::State::InUse);
    // The user frees the key; the next show takes it.
    other.reset();
    m_delegate->toggle();
    m_delegate->toggle();
    QCOMPARE(shortcut()->state(), ShortcutStatus::State::Grabbed);
    QCOMPARE(shortcut()->notice(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate->panel()->isActive(), 10000);
    QVERIFY(XTools::xdotool({"key", "alt+space"}));
    QTRY_VERIFY(!m_delegate->panel()->isVisible());
}

void AppDelegateTest::portalShortcut()
{
    startPortal();
    launch();
    QSignalSpy &registered = *m_registered;
    QTRY_COMPARE(registered.size(), 1);
    QCOMPARE(registered.at(0).at(0).toBool(), true);
    QCOMPARE(portal("Bindings"), u"toggle|Show or hide Quillo|ALT+space"_s);
    // With the portal's shortcut there is no grab of our own in anyone's way.
    if (!XTools::windowManager())
        QVERIFY(OtherGrab().grab());

    forgetHeard();
    portal("Activate", {u"another"_s, QString()});
    portal("Activate", {u"toggle"_s, QString()});
    QTRY_VERIFY(!m_delegate->panel()->isVisible());
    portal("Activate", {u"toggle"_s, u"quillo-test_TIME0"_s});
    // Qt reports a window it has just hidden as exposed and active until the X server says
    // otherwise, so the panel's coming back is told by the focus request that goes with it.
    QTRY_COMPARE_WITH_TIMEOUT(heard(searchFocusRequested), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate->panel()->isActive(), 10000);
}

void AppDelegateTest::portalRefusalFallsBackToTheGrab()
{
    startPortal();
    portal("AnswerBinding", {1u});
    launch();
    QSignalSpy &registered = *m_registered;
    QTRY_COMPARE(registered.size(), 1);
    QCOMPARE(portal("Bindings"), u"toggle|Show or hide Quillo|ALT+space"_s);
    // The grab took over: refused under openbox, which holds Alt+Space; working on a bare server.
    QCOMPARE(registered.at(0).at(0).toBool(), !XTools::windowManager());
    if (!XTools::windowManager()) {
        QVERIFY(XTools::xdotool({"key", "alt+space"}));
        QTRY_VERIFY(!m_delegate->panel()->isVisible());
    }
}

void AppDelegateTest::portalDrafts_data()
{
    QTest::addColumn<QString>("flavour");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("shortcut");
    QTest::newRow("current portal") << u"current"_s << QString() << u"Alt+Space"_s;
    QTest::newRow("current portal, keys described") << u"current"_s << u"Ctrl+Alt+Q"_s << u"Ctrl+Alt+Q"_s;
    // KDE Plasma 5.27: the shortcuts are read from CreateSession only.
    QTest::newRow("earlier draft") << u"draft"_s << u"Alt+Space"_s << u"Alt+Space"_s;
    QTest::newRow("description too long for keys") << u"current"_s << QString(200, u'K') << u"Alt+Space"_s;
}

void AppDelegateTest::portalDrafts()
{
    QFETCH(QString, flavour);
    QFETCH(QString, trigger);
    QFETCH(QString, shortcut);
    startPortal();
    portal("Speak", {flavour});
    portal("DescribeTrigger", {trigger});
    launch();
    QSignalSpy &registered = *m_registered;
    QTRY_COMPARE(registered.size(), 1);
    QCOMPARE(registered.at(0).at(0).toBool(), true);
    QCOMPARE(portal("Bindings"), u"toggle|Show or hide Quillo|ALT+space"_s);
    QCOMPARE(this->shortcut()->state(), ShortcutStatus::State::Bound);
    QCOMPARE(this->shortcut()->keys(), shortcut);
    QCOMPARE(this->shortcut()->notice(), QString());
    // Bound by the desktop, the grab of our own is let go.
    if (!XTools::windowManager())
        QVERIFY(OtherGrab().grab());
    portal("Activate", {u"toggle"_s, QString()});
    QTRY_VERIFY(!m_delegate->panel()->isVisible());
}

void AppDelegateTest::portalSessionIsKeptAcrossLaunches()
{
    QSettings(Settings::organization, Settings::application).setValue(App::portalTokenKey, u"not/a token"_s);
    startPortal();
    launch();
    QTRY_COMPARE(m_registered->size(), 1);
    m_registered.reset();
    m_delegate.reset();
    launch();
    QTRY_COMPARE(m_registered->size(), 1);
    const QStringList tokens = portal("SessionTokens").split(u'\n');
    QCOMPARE(tokens.size(), 2);
    // One name for every launch, so the desktop finds the binding the user confirmed; what was
    // stored was no name a portal takes and was replaced.
    QCOMPARE(tokens.at(0), tokens.at(1));
    QCOMPARE(QSettings(Settings::organization, Settings::application).value(App::portalTokenKey).toString(),
        tokens.at(0));
    QVERIFY(QRegularExpression(u"^[A-Za-z0-9_]+$"_s).match(tokens.at(0)).hasMatch());
}

void AppDelegateTest::hungPortalLeavesTheGrabWorking()
{
    if (XTools::windowManager())
        QSKIP("openbox holds Alt+Space for its window menu.");
    startPortal();
    portal("Speak", {u"hung"_s});
    launch();
    // The portal has not answered, and need not have for Alt+Space to work.
    QVERIFY(XTools::xdotool({"key", "alt+space"}));
    QTRY_VERIFY(!m_delegate->panel()->isVisible());
    QCOMPARE(m_registered->size(), 0);
    QTRY_VERIFY(portal("SessionTokens").size() > 0);
}

void AppDelegateTest::gnomeAsksInADialogAndKeepsTheWindowMenu()
{
    // GNOME 48 in a Wayland session: its dialog first, then the keys its window menu keeps, until
    // the user frees them in GNOME's settings.
    qputenv("XDG_SESSION_TYPE", "wayland");
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    const auto restore = qScopeGuard([] {
        qunsetenv("XDG_SESSION_TYPE");
        qunsetenv("XDG_CURRENT_DESKTOP");
        GnomeSettings::keepForWindowMenu();
    });
    QVERIFY(GnomeSettings::keepForWindowMenu());
    startPortal();
    portal("Speak", {u"gnome"_s});
    launch();
    QTRY_COMPARE_WITH_TIMEOUT(shortcut()->state(), ShortcutStatus::State::Confirming, 5000);
    QCOMPARE(shortcut()->notice(), u"Confirm the shortcut in GNOME's dialog."_s);
    QVERIFY(!shortcut()->reminder().contains(u"ALT SPACE"_s));
    QCOMPARE(m_registered->size(), 0);

    portal("Confirm");
    QTRY_COMPARE(m_registered->size(), 1);
    // Answered 2 by GNOME, yet bound.
    QCOMPARE(m_registered->at(0).at(0).toBool(), true);
    QCOMPARE(shortcut()->state(), ShortcutStatus::State::WindowMenu);
    QVERIFY(shortcut()->notice().startsWith(u"GNOME keeps Alt+Space for its window menu."_s));
    QCOMPARE(shortcut()->reminder(), u"ALT SPACE  taken by the window menu"_s);
    QCOMPARE(shortcut()->hideHelp(), u"Hide"_s);

    QVERIFY(GnomeSettings::keepForWindowMenu(QStringList()));
    QTRY_COMPARE(shortcut()->state(), ShortcutStatus::State::Bound);
    QCOMPARE(shortcut()->notice(), QString());
    QCOMPARE(shortcut()->reminder(), u"ALT SPACE  show / hide"_s);
    QCOMPARE(shortcut()->hideHelp(), u"Hide · Alt+Space"_s);
    // GNOME grabbed nothing while its window menu held the keys: Quillo binds them again, in a
    // session of the same name, without a dialog; a press then toggles the panel once.
    QTRY_COMPARE(portal("SessionTokens").split(u'\n').size(), 2);
    QTRY_COMPARE(m_delegate->panel()->isVisible(), true);
    portal("Activate", {u"toggle"_s, QString()});
    QTRY_VERIFY(!m_delegate->panel()->isVisible());
    QTest::qWait(500);
    QVERIFY(!m_delegate->panel()->isVisible());
}

void AppDelegateTest::launchFinishesWithoutAFrame()
{
    // Built by hand because the launch() helper waits for the panel to be exposed, which is just
    // what must not happen here.
    m_delegate = std::make_unique<AppDelegate>(QUrl(QStringLiteral("qrc:/tests/PlainContent.qml")));
    QSignalSpy registered(m_delegate.get(), &AppDelegate::shortcutRegistered);
    QVERIFY(m_delegate->launch());
    // Hidden before the event loop ever paints it: the tray icon and the shortcut must not wait
    // for a frame that never comes.
    m_delegate->hidePanel();
    QSignalSpy swapped(m_delegate->panel(), &QQuickWindow::frameSwapped);
    QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 1, 10000);
    // Confirms the premise: the shortcut was reported although the panel had not presented a
    // single frame since it was hidden.
    QCOMPARE(swapped.size(), 0);
    QVERIFY(!m_delegate->panel()->isVisible());
}

void AppDelegateTest::waylandSessionSaysWhatToDo_data()
{
    QTest::addColumn<bool>("portalBinds");
    QTest::newRow("no portal") << false;
    QTest::newRow("portal binds") << true;
}

void AppDelegateTest::waylandSessionSaysWhatToDo()
{
    QFETCH(bool, portalBinds);
    // The session type only; the program still speaks to the X server (XWayland in a real one).
    qputenv("XDG_SESSION_TYPE", "wayland");
    const auto restore = qScopeGuard([] { qunsetenv("XDG_SESSION_TYPE"); });
    if (portalBinds)
        startPortal();
    launch();
    QSignalSpy &registered = *m_registered;
    QTRY_COMPARE(registered.size(), 1);
    QCOMPARE(registered.at(0).at(0).toBool(), portalBinds);
    if (portalBinds) {
        QCOMPARE(shortcut()->state(), ShortcutStatus::State::Bound);
        QCOMPARE(shortcut()->keys(), u"Alt+Space"_s);
        QCOMPARE(shortcut()->notice(), QString());
    } else {
        QCOMPARE(shortcut()->state(), ShortcutStatus::State::Unreachable);
        QCOMPARE(shortcut()->keys(), QString());
        QCOMPARE(shortcut()->notice(),
            u"Alt+Space cannot reach Quillo here. Bind a key to \u201cquillo --toggle\u201d in your keyboard "
            u"settings."_s);
        QCOMPARE(shortcut()->reminder(), u"Bind a key to quillo --toggle"_s);
    }
}

int main(int argc, char **argv)
{
    return XTools::runShellTest<AppDelegateTest>(argc, argv);
}

#include "tst_appdelegate.moc"
