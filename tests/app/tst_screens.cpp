#include "FakeSpotify.h"
#include "XTools.h"
#include "app/AppConstants.h"
#include "app/AppDelegate.h"
#include "interface/PanelHost.h"
#include "interface/TinyMode.h"
#include "playback/Player.h"
#include "shared/Settings.h"
#include "window/PanelFrame.h"
#include "window/QuilloPanel.h"

#include <QApplication>
#include <QQuickItem>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The real panel on two 1920 x 1080 monitors side by side (xsession.sh --two-monitors), bare or
// under openbox, at the scale QT_SCALE_FACTOR sets: the pointer reads the same on either
// monitor, the tiny bar unfolds on hover on either, and opening the settings on a screen too
// short for them keeps the header within reach of the mouse.
class ScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void pointerReadsTheSameOnEveryMonitor_data();
    void pointerReadsTheSameOnEveryMonitor();
    void tinyBarUnfoldsOnHover_data();
    void tinyBarUnfoldsOnHover();
    void settingsKeepTheHeaderOnScreen_data();
    void settingsKeepTheHeaderOnScreen();

private:
    // Moves the panel to the top right of a monitor.
    void place(int monitor);
    TinyMode *tinyMode() const;
    QRect frame() const { return m_delegate->panel()->geometry(); }
    QQuickItem *item(const QString &name) const;
    QScreen *monitor(int index) const;
    // Moves the pointer, through the X server, to a point given in Qt's logical coordinates.
    static bool pointerAt(QPointF logical);
    static bool clickAt(QPointF logical);
    QPointF centreOf(QQuickItem *item) const;

    FakeSpotify m_spotify;
    std::unique_ptr<AppDelegate> m_delegate;
};

namespace {

constexpr int patience = 10'000;

// The device pixel of the X root window under a logical point: Qt keeps each screen's top-left
// corner and scales the rest of the screen about it.
QPoint native(QPointF logical)
{
    const QScreen *screen = QGuiApplication::screenAt(logical.toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QPointF origin = screen->geometry().topLeft();
    return (origin + (logical - origin) * screen->devicePixelRatio()).toPoint();
}

void data()
{
    QTest::addColumn<int>("monitor");
    QTest::newRow("left monitor") << 0;
    QTest::newRow("right monitor") << 1;
}

} // namespace

void ScreensTest::initTestCase()
{
    QCOMPARE(QGuiApplication::screens().size(), 2);
    // Spotify plays, so the panel shows the player at its usual heights.
    QVERIFY(m_spotify.start());
    QSettings settings;
    settings.remove(App::frameKey);
    settings.remove(TinyMode::settingsKey);
    // The user has read that openbox keeps Alt+Space: the panel has its usual heights.
    settings.setValue(u"shortcutNoticeDismissed"_s, u"InUse"_s);
    // One panel for every test, as in the program, moved from monitor to monitor.
    m_delegate = std::make_unique<AppDelegate>(App::panelContent);
    QVERIFY(m_delegate->launch());
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate->panel()->isExposed(), patience);
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate->player()->available(), patience);
}

void ScreensTest::cleanupTestCase()
{
    m_delegate.reset();
    QSettings().remove(TinyMode::settingsKey);
}

void ScreensTest::cleanup()
{
    tinyMode()->setTiny(false);
}

TinyMode *ScreensTest::tinyMode() const
{
    return m_delegate->content()->findChild<TinyMode *>(u"tinyMode"_s);
}

QScreen *ScreensTest::monitor(int index) const
{
    QList<QScreen *> screens = QGuiApplication::screens();
    std::sort(screens.begin(), screens.end(),
        [](const QScreen *a, const QScreen *b) { return a->geometry().x() < b->geometry().x(); });
    return screens.value(index);
}

void ScreensTest::place(int index)
{
    // Where the panel first appears on that monitor.
    const QRect place = PanelFrame::placed(monitor(index)->availableGeometry(), frame().size());
    m_delegate->panel()->setGeometry(place);
    QTRY_VERIFY_WITH_TIMEOUT(monitor(index)->geometry().contains(frame()), patience);
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate->panel()->screen(), monitor(index), patience);
    // Qt knows the new place before a window manager has shown the window there.
    QTest::qWait(500);
}

QQuickItem *ScreensTest::item(const QString &name) const
{
    QList<QQuickItem *> queue{m_delegate->content()};
    while (!queue.isEmpty()) {
        QQuickItem *next = queue.takeFirst();
        if (next->objectName() == name)
            return next;
        queue.append(next->childItems());
    }
    return nullptr;
}

bool ScreensTest::pointerAt(QPointF logical)
{
    const QPoint at = native(logical);
    return XTools::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
}

bool ScreensTest::clickAt(QPointF logical)
{
    const QPoint at = native(logical);
    return XTools::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

QPointF ScreensTest::centreOf(QQuickItem *target) const
{
    if (!target)
        return {};
    const QPointF scene = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    return QPointF(m_delegate->panel()->position()) + scene;
}

void ScreensTest::pointerReadsTheSameOnEveryMonitor_data()
{
    data();
}

void ScreensTest::pointerReadsTheSameOnEveryMonitor()
{
    QFETCH(int, monitor);
    place(monitor);
    auto *host = m_delegate->content()->property("host").value<PanelHost *>();
    const QRect panel = frame();
    const QList<std::pair<QPointF, bool>> samples = {
        {panel.topLeft() + QPointF(1, 1), true},
        {panel.center(), true},
        {panel.bottomRight() - QPointF(1, 1), true},
        {panel.topLeft() - QPointF(20, 0), false},
        {panel.bottomLeft() + QPointF(0, 20), false},
    };
    for (const auto &[point, inside] : samples) {
        QVERIFY(pointerAt(point));
        QVERIFY2(host->pointer().inside == inside,
            qPrintable(u"(%1, %2) in %3"_s.arg(point.x()).arg(point.y()).arg(QVariant(panel).toString())));
    }
}

void ScreensTest::tinyBarUnfoldsOnHover_data()
{
    data();
}

void ScreensTest::tinyBarUnfoldsOnHover()
{
    QFETCH(int, monitor);
    QVERIFY(pointerAt(this->monitor(monitor)->geometry().center()));
    place(monitor);
    tinyMode()->compact();
    QTRY_COMPARE_WITH_TIMEOUT(frame().size(), QSize(320, 76), patience);
    // Folded, it waits to see the pointer outside before a hover counts.
    QTest::qWait(500);
    QVERIFY(pointerAt(frame().center()));
    QTRY_COMPARE_WITH_TIMEOUT(frame().size(), QSize(370, 460), patience);
    QVERIFY(pointerAt(this->monitor(monitor)->geometry().center() + QPoint(0, 200)));
    QTRY_COMPARE_WITH_TIMEOUT(frame().size(), QSize(320, 76), patience);
}

void ScreensTest::settingsKeepTheHeaderOnScreen_data()
{
    data();
}

void ScreensTest::settingsKeepTheHeaderOnScreen()
{
    QFETCH(int, monitor);
    QTRY_COMPARE_WITH_TIMEOUT(frame().size(), QSize(370, 460), patience);
    place(monitor);
    const QRect available = this->monitor(monitor)->availableGeometry();
    QTRY_COMPARE_WITH_TIMEOUT(frame().size(), QSize(370, 460), patience);
    QVERIFY(clickAt(centreOf(item(u"settingsButton"_s))));
    QTRY_COMPARE_WITH_TIMEOUT(frame().height(), 710, patience);
    // Within the work area where it fits; at its top, where it does not.
    QVERIFY2(frame().top() >= available.top(), qPrintable(QVariant(frame()).toString()));
    if (available.height() >= 710)
        QVERIFY(available.contains(frame()));
    else
        QCOMPARE(frame().top(), available.top());
    // The gear is within reach: a click on it closes the settings again.
    QTest::qWait(300);
    QVERIFY(clickAt(centreOf(item(u"settingsButton"_s))));
    QTRY_COMPARE_WITH_TIMEOUT(frame().height(), 460, patience);
    QVERIFY(frame().top() >= available.top());
}

int main(int argc, char **argv)
{
    return XTools::runShellTest<ScreensTest>(argc, argv);
}

#include "tst_screens.moc"
