/*
 * Drives a real panel window with synthetic X input and checks what it tells its content, how it
 * takes and gives up the keyboard, how it moves, and what shows at its rounded corners. Before
 * each test a new panel and a new QML content tree are built, shown and waited for until active;
 * afterwards both are destroyed. Two panel signals are logged in a shared list together with the
 * panel's visibility, and many tests compare that list. Input goes through xdotool, and results
 * are read back as window properties, screen pixels or QML properties. Since the X server answers
 * asynchronously, most checks poll, and fixed waits catch effects that arrive late.
 */
#include "XTools.h"
#include "window/QuilloPanel.h"

#include <QApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The panel on a real X server, bare or under openbox (tests/fixtures/xsession.sh), with a text
// field and a button as its content.
class QuilloPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pointerDownOnlyForLeftPresses_data();
    void pointerDownOnlyForLeftPresses();
    void leftPressActivatesAnInactivePanel();
    void pressIsToldBeforeTheControlSeesIt();
    void deactivationClearsFocus();
    void hidingClearsFocusFirstAndEveryTime();
    void releaseKeyboardKeepsThePanel();
    void hintsSurviveHiding();
    void pinning();
    void closingOnlyHides();
    void draggingTheBackgroundMovesThePanel_data();
    void draggingTheBackgroundMovesThePanel();
    void aQuickTapOnTheBackgroundIsAClick();
    void cornersShowWhatIsBehind_data();
    void cornersShowWhatIsBehind();
    void cornersFollowTheCompositor();

private:
    // Looked up on each call, because the content tree is built anew for each test.
    QQuickItem *field() const { return m_content->findChild<QQuickItem *>(QStringLiteral("field")); }
    // Turns panel coordinates into screen coordinates: with the panel at (300, 200), inside(40,
    // 400) is (340, 600). The result is a snapshot and does not follow the panel if it moves
    // later.
    QPoint inside(int x, int y) const { return m_panel->position() + QPoint(x, y); }
    void startOtherApplication();

    // Shared by all tests. It is declared before the panel, so it is destroyed after it.
    QQmlEngine m_engine;
    std::unique_ptr<QuilloPanel> m_panel;
    // Owned by this class: it only has a visual parent, so cleanup() deletes it.
    QQuickItem *m_content = nullptr;
    // What the panel told its content: the signal's name, and whether the panel was visible then.
    QList<QPair<QString, bool>> m_posts;
    // Empty unless a test called startOtherApplication().
    std::unique_ptr<QProcess> m_other;
};

namespace {
const QString pressed = QStringLiteral("pointerPressed");
const QString released = QStringLiteral("keyboardReleased");
} // namespace

void QuilloPanelTest::init()
{
    m_panel = std::make_unique<QuilloPanel>();
    // The slot runs directly inside the signal, so isVisible() is the state at that very moment.
    // That is how a test can tell a signal sent before hiding from one sent after it.
    connect(m_panel.get(), &QuilloPanel::pointerPressed, this,
        [this] { m_posts.append({pressed, m_panel->isVisible()}); });
    connect(m_panel.get(), &QuilloPanel::keyboardReleased, this,
        [this] { m_posts.append({released, m_panel->isVisible()}); });
    m_panel->setPosition(300, 200);
    QQmlComponent component(&m_engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: "#204030"
            Column {
                anchors.centerIn: parent
                TextField { objectName: "field"; width: 200 }
                Button { objectName: "button"; text: "Press"; property int clicks: 0; onClicked: clicks++ }
                Rectangle { objectName: "tappable"; width: 80; height: 30; TapHandler {} }
            }
        })",
        QUrl());
    m_content = qobject_cast<QQuickItem *>(component.create());
    QVERIFY2(m_content, qPrintable(component.errorString()));
    // This sets the visual parent only, which gives "anchors.fill: parent" something to fill. It
    // does not hand over ownership.
    m_content->setParentItem(m_panel->contentItem());
    m_panel->bringForward();
    // The tests send input and read pixels straight away, so the window has to be on screen and
    // hold the keyboard first.
    QTRY_VERIFY(m_panel->isExposed());
    QTRY_VERIFY(m_panel->isActive());
    // Drops whatever was logged while the panel was being shown, so m_posts.value(0) is the first
    // signal caused by the test itself.
    m_posts.clear();
}

void QuilloPanelTest::cleanup()
{
    // The process has to be gone before the next test, or its window could still be there to hold
    // the focus or be found by the search.
    if (m_other) {
        m_other->kill();
        m_other->waitForFinished();
        m_other.reset();
    }
    delete m_content;
    m_panel.reset();
}

void QuilloPanelTest::startOtherApplication()
{
    m_other = std::make_unique<QProcess>();
    m_other->start(QStringLiteral("xmessage"),
        {QStringLiteral("-geometry"), QStringLiteral("300x100+20+20"),
            QStringLiteral("another application")});
    QVERIFY(m_other->waitForStarted());
    QString id;
    // The window appears some time after the process has started, so the search is repeated until
    // it prints something. The assignment inside the condition keeps the output of the successful
    // try.
    QTRY_VERIFY_WITH_TIMEOUT(!(id = XTools::run(QStringLiteral("xdotool"),
                                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), QStringLiteral("xmessage")})
                                     .trimmed())
                                 .isEmpty(),
        10000);
    // The window manager hands the focus over on its own; without one the X server is asked.
    const QString command
        = XTools::windowManager() ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus");
    // The search can print several window ids, one to a line; section() takes the first.
    QVERIFY(XTools::xdotool({command, id.section(QLatin1Char('\n'), 0, 0)}));
    QTRY_VERIFY_WITH_TIMEOUT(!m_panel->isActive(), 10000);
}

void QuilloPanelTest::pointerDownOnlyForLeftPresses_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<int>("pointerDowns");

    // Each row gives xdotool arguments and the number of pointerPressed signals they should cause.
    // A double click counts as 2, one for each press, while a held and moved button counts as 1.
    QTest::newRow("left click") << QStringList{"click", "1"} << 1;
    QTest::newRow("double click") << QStringList{"click", "--repeat", "2", "--delay", "60", "1"} << 2;
    QTest::newRow("right click") << QStringList{"click", "3"} << 0;
    QTest::newRow("middle click") << QStringList{"click", "2"} << 0;
    QTest::newRow("wheel") << QStringList{"click", "5"} << 0;
    QTest::newRow("key") << QStringList{"key", "a"} << 0;
    QTest::newRow("left button held and moved")
        << QStringList{"mousedown", "1", "mousemove_relative", "20", "10", "mouseup", "1"} << 1;
}

void QuilloPanelTest::pointerDownOnlyForLeftPresses()
{
    QFETCH(QStringList, input);
    QFETCH(int, pointerDowns);
    // A spot on the bare background near the lower left, away from the centred controls.
    const QPoint spot = inside(40, 400);
    QVERIFY(XTools::xdotool({"mousemove", QString::number(spot.x()), QString::number(spot.y())}));
    QVERIFY(XTools::xdotool(input));
    // A left click afterwards marks the end: once it is seen, everything before it was too.
    QVERIFY(
        XTools::xdotool({"mousemove", QString::number(spot.x()), QString::number(spot.y()), "click", "1"}));
    const auto pointerDownCount = [this] {
        return std::count_if(
            m_posts.begin(), m_posts.end(), [](const auto &post) { return post.first == pressed; });
    };
    // The extra one is the marker click: the double click row waits for 2 + 1 = 3, and the wheel
    // row for 0 + 1 = 1.
    QTRY_COMPARE(pointerDownCount(), pointerDowns + 1);
    // The polling stops as soon as the count matches, so a surplus signal arriving a little later
    // is only caught by waiting and counting again.
    QTest::qWait(200);
    QCOMPARE(pointerDownCount(), pointerDowns + 1);
}

void QuilloPanelTest::leftPressActivatesAnInactivePanel()
{
    startOtherApplication();
    // Losing the activation logs a keyboardReleased, which would otherwise be the first entry
    // below.
    m_posts.clear();
    const QPoint spot = inside(40, 400);
    QVERIFY(
        XTools::xdotool({"mousemove", QString::number(spot.x()), QString::number(spot.y()), "click", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->isActive(), 10000);
    // value(0) yields an empty pair when nothing was logged, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(m_posts.value(0).first, pressed);
}

void QuilloPanelTest::pressIsToldBeforeTheControlSeesIt()
{
    auto *button = m_content->findChild<QQuickItem *>(QStringLiteral("button"));
    // Whether the button was pressed at each signal.
    QList<bool> pressedThen;
    // The context object of the connection. It is declared after the list, so it is destroyed
    // first and the lambda can't write to a list that is gone.
    QObject listener;
    connect(m_panel.get(), &QuilloPanel::pointerPressed, &listener,
        [&] { pressedThen.append(button->property("pressed").toBool()); });
    // The button's centre goes from item to scene coordinates, and from there to the screen, where
    // xdotool needs it.
    const QPoint centre = m_panel->mapToGlobal(
        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    QVERIFY(XTools::xdotool(
        {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
    QTRY_COMPARE(button->property("clicks").toInt(), 1);
    // One entry, and false: a single signal was sent, and the button was not yet pressed at that
    // time. The click count above shows that the press still reached it.
    QCOMPARE(pressedThen, QList<bool>{false});
}

void QuilloPanelTest::deactivationClearsFocus()
{
    field()->forceActiveFocus();
    QVERIFY(field()->hasActiveFocus());
    startOtherApplication();
    QTRY_VERIFY(m_posts.contains(qMakePair(released, true)));
    // hasFocus() is checked rather than hasActiveFocus(), because an item can keep its focus flag
    // while the window is inactive and regain the keyboard through it later.
    QVERIFY(!field()->hasFocus());
    // Coming back, the panel does not hand the keyboard back to the field.
    m_panel->bringForward();
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->isActive(), 10000);
    QVERIFY(!field()->hasActiveFocus());
}

void QuilloPanelTest::hidingClearsFocusFirstAndEveryTime()
{
    field()->forceActiveFocus();
    m_panel->hidePanel();
    QVERIFY(!m_panel->isVisible());
    QVERIFY(!field()->hasFocus());
    // True means the panel was still visible when it told its content, so the signal comes before
    // the hiding.
    QCOMPARE(m_posts.value(0), qMakePair(released, true));
    m_posts.clear();
    m_panel->hidePanel();
    // Hiding a panel that is already hidden must still send exactly one signal, now with visible
    // false.
    QCOMPARE(m_posts, (QList<QPair<QString, bool>>{{released, false}}));
}

void QuilloPanelTest::releaseKeyboardKeepsThePanel()
{
    field()->forceActiveFocus();
    m_panel->releaseKeyboard();
    QCOMPARE(m_posts, (QList<QPair<QString, bool>>{{released, true}}));
    QVERIFY(!field()->hasActiveFocus());
    QVERIFY(m_panel->isVisible());
    // Leaves time for a loss of activation to show, since that would arrive as a later event.
    QTest::qWait(200);
    QVERIFY(m_panel->isActive());
}

void QuilloPanelTest::hintsSurviveHiding()
{
    const QString supported = XTools::run(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTED"});
    // The first pass checks the hints as first shown, the second after hiding and showing again. A
    // window manager may remove the state from a hidden window, so the hints have to be there
    // again each time it is shown.
    for (int shown = 0; shown < 2; ++shown) {
        const QString state = XTools::property(m_panel->winId(), QStringLiteral("_NET_WM_STATE"));
        for (const QString &hint : {u"_NET_WM_STATE_SKIP_TASKBAR"_s, u"_NET_WM_STATE_SKIP_PAGER"_s,
                 u"_NET_WM_STATE_STICKY"_s, u"_NET_WM_STATE_ABOVE"_s}) {
            // A window manager reports only the states it knows (openbox says "sticky" with the
            // desktop number alone).
            if (XTools::windowManager() && !supported.contains(hint))
                continue;
            QVERIFY2(state.contains(hint), qPrintable(hint + u" missing from "_s + state));
        }
        // 4294967295 is 0xFFFFFFFF, which stands for all desktops in the window manager hints.
        QVERIFY(
            XTools::property(m_panel->winId(), QStringLiteral("_NET_WM_DESKTOP")).endsWith(u"= 4294967295"));
        QVERIFY(XTools::property(m_panel->winId(), QStringLiteral("_NET_WM_NAME"))
                .endsWith(u"= \"Spotify Quillo\""));
        m_panel->hidePanel();
        QTRY_VERIFY(!m_panel->isExposed());
        m_panel->bringForward();
        QTRY_VERIFY(m_panel->isExposed());
    }
}

void QuilloPanelTest::pinning()
{
    if (!XTools::windowManager())
        QSKIP("Only a window manager keeps windows above others.");
    // Asks for the property on the X server, not for the panel's own idea of its state.
    const auto above = [this] {
        return XTools::property(m_panel->winId(), QStringLiteral("_NET_WM_STATE"))
            .contains(u"_NET_WM_STATE_ABOVE");
    };
    QVERIFY(m_panel->pinned());
    QVERIFY(above());
    m_panel->setPinned(false);
    QTRY_VERIFY(!above());
    m_panel->hidePanel();
    m_panel->bringForward();
    QTRY_VERIFY(m_panel->isExposed());
    // Gives the state time to be set again by mistake after the panel is shown; being unpinned has
    // to outlast hiding.
    QTest::qWait(300);
    QVERIFY(!above());
    m_panel->setPinned(true);
    QTRY_VERIFY(above());
}

void QuilloPanelTest::closingOnlyHides()
{
    if (!XTools::windowManager())
        QSKIP("Only a window manager asks windows to close.");
    field()->forceActiveFocus();
    // openbox's own binding: it asks the focused window to close.
    QVERIFY(XTools::xdotool({"key", "alt+F4"}));
    QTRY_VERIFY(!m_panel->isVisible());
    QCOMPARE(m_posts.value(0), qMakePair(released, true));
    QVERIFY(!field()->hasFocus());
    // The window must have survived the close request and be able to take the keyboard again.
    m_panel->bringForward();
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->isExposed(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->isActive(), 10000);
}

void QuilloPanelTest::draggingTheBackgroundMovesThePanel_data()
{
    // "moved" is the expected total after four steps: 4 × (15, 10) = (60, 40) for a drag. The
    // wobble ends only (4, 4) away from the press.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QPoint>("step");
    QTest::addColumn<QPoint>("moved");
    QTest::newRow("background") << u"background"_s << QPoint(15, 10) << QPoint(60, 40);
    QTest::newRow("button") << u"button"_s << QPoint(15, 10) << QPoint(0, 0);
    QTest::newRow("item with a tap handler") << u"tappable"_s << QPoint(15, 10) << QPoint(0, 0);
    // Short of the drag threshold the press stays a click.
    QTest::newRow("background, a wobble") << u"background"_s << QPoint(1, 1) << QPoint(0, 0);
}

void QuilloPanelTest::draggingTheBackgroundMovesThePanel()
{
    QFETCH(QString, where);
    QFETCH(QPoint, step);
    QFETCH(QPoint, moved);
    const QPoint start = m_panel->position();
    QPoint from = inside(40, 400);
    // No item is named "background", so those rows find nothing and keep the bare spot chosen
    // above.
    if (const auto *item = m_content->findChild<QQuickItem *>(where))
        from = m_panel->mapToGlobal(
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    QVERIFY(XTools::xdotool(
        {"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"}));
    for (int count = 1; count <= 4; ++count) {
        QTest::qWait(50);
        // Counted from the fixed point of the press, so the pointer's path doesn't depend on how
        // far the panel has already moved.
        const QPoint to = from + step * count;
        QVERIFY(XTools::xdotool({"mousemove", QString::number(to.x()), QString::number(to.y())}));
    }
    QTest::qWait(50);
    QVERIFY(XTools::xdotool({"mouseup", "1"}));
    QTRY_COMPARE(m_panel->position(), start + moved);
    QTest::qWait(200);
    QCOMPARE(m_panel->position(), start + moved);
}

void QuilloPanelTest::aQuickTapOnTheBackgroundIsAClick()
{
    // Press and release arrive together: the window manager must not be left moving the panel
    // with no button held, nor take the next click.
    const QPoint start = m_panel->position();
    const QPoint spot = inside(40, 400);
    QVERIFY(
        XTools::xdotool({"mousemove", QString::number(spot.x()), QString::number(spot.y()), "click", "1"}));
    QTest::qWait(300);
    // Moves the pointer with no button held. A panel still being moved would follow it by (120,
    // 80).
    QVERIFY(XTools::xdotool({"mousemove", QString::number(spot.x() + 120), QString::number(spot.y() + 80)}));
    QTest::qWait(300);
    QCOMPARE(m_panel->position(), start);
    auto *button = m_content->findChild<QQuickItem *>(QStringLiteral("button"));
    const QPoint centre = m_panel->mapToGlobal(
        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    QVERIFY(XTools::xdotool(
        {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
    // The button receiving this click shows that no unfinished move swallowed it.
    QTRY_COMPARE(button->property("clicks").toInt(), 1);
    QTest::qWait(300);
    QCOMPARE(m_panel->position(), start);
}

void QuilloPanelTest::cornersShowWhatIsBehind_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("corner");
    QTest::addColumn<QPoint>("body");

    // Corner points lie 2 pixels in from both edges: in a 370 × 460 panel the last pixel is (369,
    // 459), hence (367, 457). With a radius of 18, (2, 2) is about 22.6 pixels from the arc's
    // centre at (18, 18), so it is outside the curve. Body points lie inside it and beside the
    // centred controls.
    QTest::newRow("full player, top left") << QSize(370, 460) << QPoint(2, 2) << QPoint(20, 20);
    QTest::newRow("full player, bottom right") << QSize(370, 460) << QPoint(367, 457) << QPoint(350, 440);
    QTest::newRow("folded bar, top right") << QSize(320, 76) << QPoint(317, 2) << QPoint(300, 38);
}

void QuilloPanelTest::cornersShowWhatIsBehind()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, corner);
    QFETCH(QPoint, body);
    m_panel->resize(size);
    QTRY_COMPARE(m_panel->size(), size);
    const QColor content(0x20, 0x40, 0x30);
    // Waiting for the content's colour first makes sure the resized panel has been painted before
    // its corner is judged.
    QTRY_COMPARE_WITH_TIMEOUT(XTools::pixel(inside(body.x(), body.y())), content, 10000);
    // What shows where no window is (the white root, or the compositor's own backdrop); a square
    // corner would show the content's colour or black instead.
    const QColor behind = XTools::pixel(QPoint(2, 872));
    QVERIFY(behind != content && behind != QColor(Qt::black));
    QTRY_COMPARE_WITH_TIMEOUT(XTools::pixel(inside(corner.x(), corner.y())), behind, 10000);
}

void QuilloPanelTest::cornersFollowTheCompositor()
{
    if (XTools::compositor())
        QSKIP("A compositing manager runs here already.");
    // A fixed screen position, used through all the phases below: without a compositor, with one,
    // after hiding and showing, and after the compositor has ended.
    const QPoint corner = inside(2, 2);
    QTRY_COMPARE_WITH_TIMEOUT(XTools::pixel(corner), QColor(Qt::white), 10000);
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), {});
    QVERIFY(compositor.waitForStarted());
    // xcompmgr paints grey where no window is.
    QTRY_VERIFY_WITH_TIMEOUT(XTools::pixel(QPoint(2, 872)) != QColor(Qt::white), 10000);
    const QColor backdrop = XTools::pixel(QPoint(2, 872));
    QTRY_COMPARE_WITH_TIMEOUT(XTools::pixel(corner), backdrop, 10000);
    m_panel->hidePanel();
    m_panel->bringForward();
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->isExposed(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(XTools::pixel(corner), backdrop, 10000);
    // Once it stops, the corners must not turn black.
    compositor.terminate();
    QVERIFY(compositor.waitForFinished());
    // The uncovered root has to be white again first, which shows that the compositor's picture is
    // gone before the corner is compared.
    QTRY_COMPARE_WITH_TIMEOUT(XTools::pixel(QPoint(2, 872)), QColor(Qt::white), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(XTools::pixel(corner), QColor(Qt::white), 10000);
}

int main(int argc, char **argv)
{
    // The panel draws as Quillo does, on the software scene graph.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    // Created after the application object, which the QML engine inside it needs, and destroyed
    // before it.
    QuilloPanelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quillopanel.moc"
