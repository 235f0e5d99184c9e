/*
 * Checks the panel's geometry, its handling of window reports, and the helpers for platform
 * choice, startup ids, shortcut presses and scaled screen coordinates. Apart from
 * placeFollowsOnlyTheUsersMoves, the tests run over tables of input and expected result. The
 * PanelFrame checks are single calls with no memory between them. The PanelPlace and
 * ShortcutPresses checks feed a sequence of events to one object, so there the order of calls is
 * part of what is tested. Expected numbers are written out rather than computed, so a change to a
 * margin or a size shows up as failing rows.
 */
#include "app/QuilloMain.h"
#include "desktop/ShortcutPresses.h"
#include "desktop/X11Session.h"
#include "window/PanelFrame.h"
#include "window/PanelPlace.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

// Test tables store their values by metatype. The type named in QFETCH has to be the very one
// given to addColumn for that column, or the test run aborts there.
Q_DECLARE_METATYPE(std::optional<QRect>)
Q_DECLARE_METATYPE(QList<X11Session::Screen>)

// The panel's arithmetic with the figures of a 1440 x 875 work area at the top left of the screen.
class PanelFrameTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: it runs launched_data first, then launched once for each row. A
    // renamed test loses its table unless the _data slot is renamed with it.
    void launched_data();
    void launched();
    void resized_data();
    void resized();
    void dragged_data();
    void dragged();
    void placeOutlivesSizesThatDoNotFit_data();
    void placeOutlivesSizesThatDoNotFit();
    void placeFollowsOnlyTheUsersMoves();
    void placeKeepsThroughTheWindowManagersSteps_data();
    void placeKeepsThroughTheWindowManagersSteps();
    void cornerRadius_data();
    void cornerRadius();
    void timeOfStartupId_data();
    void timeOfStartupId();
    void preferredPlatform_data();
    void preferredPlatform();
    void startupRemoval_data();
    void startupRemoval();
    void shortcutPresses_data();
    void shortcutPresses();
    void logicalPosition_data();
    void logicalPosition();
};

namespace {

// The work area is 25 px shorter than the screen below. Rows therefore tell apart what is measured
// against the work area (placing, pulling in) from what is measured against whole screens (whether
// a saved frame can still be seen).
const QRect available(0, 0, 1440, 875);
const QList<QRect> oneScreen = {QRect(0, 0, 1440, 900)};

} // namespace

void PanelFrameTest::launched_data()
{
    QTest::addColumn<std::optional<QRect>>("saved");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<std::optional<QRect>>("primary");
    QTest::addColumn<QRect>("frame");

    // With nothing saved the panel goes to the top right of the primary work area, 24 px from its
    // right edge and 45 px below its top: 1440 - 24 - 370 = 1046.
    QTest::newRow("first launch") << std::optional<QRect>() << oneScreen << std::optional(available)
                                  << QRect(1046, 45, 370, 460);
    // The 45 px count from the work area, not the screen: 25 + 45 = 70.
    QTest::newRow("work area below a top bar")
        << std::optional<QRect>() << oneScreen << std::optional(QRect(0, 25, 1440, 850))
        << QRect(1046, 70, 370, 460);
    // The area's own origin has to be added in: 1440 + 1920 - 24 - 370 = 2966.
    QTest::newRow("work area of a primary screen on the right")
        << std::optional<QRect>() << QList<QRect>{QRect(0, 0, 1440, 900), QRect(1440, 0, 1920, 1080)}
        << std::optional(QRect(1440, 0, 1920, 1050)) << QRect(2966, 45, 370, 460);
    QTest::newRow("saved frame restored") << std::optional(QRect(200, 300, 370, 460)) << oneScreen
                                          << std::optional(available) << QRect(200, 300, 370, 460);
    // Only the saved corner is used, not the saved size. The bar's right edge is 1096 + 320 =
    // 1416, and the full panel ends there too: 1416 - 370 = 1046.
    QTest::newRow("saved folded frame keeps its top-right corner")
        << std::optional(QRect(1096, 45, 320, 76)) << oneScreen << std::optional(available)
        << QRect(1046, 45, 370, 460);
    // A frame that is partly visible comes back exactly where it was, hanging over the edge; it is
    // not pulled in. Here 140 x 100 px of it remain on the screen.
    QTest::newRow("saved frame partly on screen") << std::optional(QRect(1300, 800, 370, 460)) << oneScreen
                                                  << std::optional(available) << QRect(1300, 800, 370, 460);
    QTest::newRow("saved frame on an unplugged monitor is ignored")
        << std::optional(QRect(2000, 100, 370, 460)) << oneScreen << std::optional(available)
        << QRect(1046, 45, 370, 460);
    QTest::newRow("saved frame above every screen is ignored")
        << std::optional(QRect(100, -600, 370, 460)) << oneScreen << std::optional(available)
        << QRect(1046, 45, 370, 460);
    QTest::newRow("saved empty frame is ignored") << std::optional(QRect(10, 10, 0, 0)) << oneScreen
                                                  << std::optional(available) << QRect(1046, 45, 370, 460);
    // The settings file can hold anything another program or a crash left there.
    QTest::newRow("saved frame wider than the screen, whose right part is off it, is ignored")
        << std::optional(QRect(1400, 100, 5000, 460)) << oneScreen << std::optional(available)
        << QRect(1046, 45, 370, 460);
    // The width of this rectangle does not fit in an int, so arithmetic on it has to be avoided or
    // done in a wider type.
    QTest::newRow("saved frame spanning every coordinate is ignored") << std::optional(
        QRect(QPoint(std::numeric_limits<int>::min(), 0), QPoint(std::numeric_limits<int>::max(), 100)))
                                                                      << oneScreen << std::optional(available)
                                                                      << QRect(1046, 45, 370, 460);
    // The saved frame is 11 px high and lies within the given screen, so a test for overlap alone
    // would accept it. At the full height of 460 its bottom would pass the largest int.
    QTest::newRow("saved frame reaching the largest coordinate is ignored")
        << std::optional(QRect(
               QPoint(0, std::numeric_limits<int>::max() - 10), QPoint(100, std::numeric_limits<int>::max())))
        << QList<QRect>{QRect(
               QPoint(0, 0), QPoint(std::numeric_limits<int>::max(), std::numeric_limits<int>::max()))}
        << std::optional(available) << QRect(1046, 45, 370, 460);
    // Without a primary area there is nothing to measure from, and the panel falls back to the
    // origin at its normal size.
    QTest::newRow("no screen at all")
        << std::optional<QRect>() << QList<QRect>{} << std::optional<QRect>() << QRect(0, 0, 370, 460);
}

void PanelFrameTest::launched()
{
    QFETCH(std::optional<QRect>, saved);
    QFETCH(QList<QRect>, screens);
    QFETCH(std::optional<QRect>, primary);
    QFETCH(QRect, frame);
    QCOMPARE(PanelFrame::launched(saved, screens, primary, QSize(370, 460)), frame);
}

void PanelFrameTest::resized_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("folding keeps the top edge")
        << QRect(1000, 15, 370, 460) << QSize(370, 120) << available << QRect(1000, 15, 370, 120);
    // Right-aligning leaves x at 1200, where the right edge would be 1570, so x becomes 1440 - 370
    // = 1070.
    QTest::newRow("past the right edge is pulled in")
        << QRect(1200, 255, 370, 120) << QSize(370, 460) << available << QRect(1070, 255, 370, 460);
    // From 705 the taller panel would reach 1165, past the work area's 875, so the top moves up to
    // 875 - 460 = 415.
    QTest::newRow("the bottom edge holds")
        << QRect(100, 705, 370, 120) << QSize(370, 460) << available << QRect(100, 415, 370, 460);
    QTest::newRow("narrowing keeps the right edge")
        << QRect(1046, 45, 370, 460) << QSize(320, 76) << available << QRect(1096, 45, 320, 76);
    // Both axes change: x keeps the right edge, 500 + 320 - 370 = 450, and y is raised from -30 to
    // the area's top.
    QTest::newRow("above the top is pulled down")
        << QRect(500, -30, 320, 76) << QSize(370, 460) << available << QRect(450, 0, 370, 460);
    // When the panel is larger than the area, both opposite edges cannot be inside. The left and
    // top limits must be applied last, or x would end at 300 - 370 = -70.
    QTest::newRow("left and top edges win when too large")
        << QRect(100, 100, 370, 460) << QSize(370, 460) << QRect(0, 0, 300, 400) << QRect(0, 0, 370, 460);
    // 1920 x 1080 at scale 2, below a top bar: the settings do not fit, and the header stays.
    QTest::newRow("taller than a short work area keeps the top inside")
        << QRect(545, 45, 370, 460) << QSize(370, 710) << QRect(0, 27, 960, 513) << QRect(545, 27, 370, 710);
    // The y of 45 from before the growth is not recovered, because the function sees only the
    // frame it is given. Remembering the earlier spot is PanelPlace's work.
    QTest::newRow("back from too tall keeps the top")
        << QRect(545, 27, 370, 710) << QSize(370, 460) << QRect(0, 27, 960, 513) << QRect(545, 27, 370, 460);
    QTest::newRow("work area away from the origin")
        << QRect(1500, 100, 320, 76) << QSize(370, 460) << QRect(1440, 30, 1920, 1050)
        << QRect(1450, 100, 370, 460);
    // Keeping the right edge would give x = 300 + 320 - 370 = 250, outside the area, so the left
    // limit returns it to 300. The top limit holds y at 200 in the same way.
    QTest::newRow("the frame as its own area holds the top-left corner") << QRect(
        300, 200, 320, 76) << QSize(370, 120) << QRect(300, 200, 320, 76) << QRect(300, 200, 370, 120);
}

void PanelFrameTest::resized()
{
    QFETCH(QRect, frame);
    QFETCH(QSize, size);
    QFETCH(QRect, area);
    QFETCH(QRect, expected);
    QCOMPARE(PanelFrame::resized(frame, size, area), expected);
}

void PanelFrameTest::dragged_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("origin");

    // The drag began with the panel at (1046, 45) and the pointer at (500, 375).
    QTest::newRow("first step") << QPoint(500, 375) << QPoint(1046, 45);
    QTest::newRow("right and down") << QPoint(520, 385) << QPoint(1066, 55);
    // The origin moves by as much as the pointer did since the start, here -100 and -75. Nothing
    // is clamped, so y may become 45 - 75 = -30.
    QTest::newRow("left and up past the start") << QPoint(400, 300) << QPoint(946, -30);
}

void PanelFrameTest::dragged()
{
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, origin);
    QCOMPARE(PanelFrame::dragged(QPoint(1046, 45), QPoint(500, 375), pointer), origin);
}

void PanelFrameTest::placeOutlivesSizesThatDoNotFit_data()
{
    QTest::addColumn<QRect>("start");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("pulled");

    QTest::newRow("a long error, far taller than the screen")
        << QRect(1046, 45, 370, 460) << QSize(370, 19236) << QRect(1046, 0, 370, 19236);
    QTest::newRow("a few lines more, near the bottom")
        << QRect(100, 380, 370, 460) << QSize(370, 540) << QRect(100, 335, 370, 540);
    // The right edge stays at 1416, which puts x at 1416 - 2000 = -584, and the left limit shows
    // the window at 0.
    QTest::newRow("wider than the screen")
        << QRect(1046, 45, 370, 460) << QSize(2000, 460) << QRect(0, 45, 2000, 460);
    QTest::newRow("folded, past the right edge")
        << QRect(1096, 45, 320, 76) << QSize(1600, 76) << QRect(0, 45, 1600, 76);
}

// Two frames are kept apart here: the one the window is given, which is pulled onto the screen,
// and the place it belongs to, which is not. Growing and shrinking again must lose nothing.
void PanelFrameTest::placeOutlivesSizesThatDoNotFit()
{
    QFETCH(QRect, start);
    QFETCH(QSize, size);
    QFETCH(QRect, pulled);
    PanelPlace place(start);
    // A result of true from reported means the user moved the window. The frame the panel started
    // with is no move.
    QVERIFY(!place.reported(start));
    QCOMPARE(place.resized(size, available), pulled);
    // Qt tells the window's new frame once per coordinate that changed.
    for (int i = 0; i < 4; ++i)
        QVERIFY(!place.reported(pulled));
    // The place keeps its top-right corner at the new size; the window returns there.
    QCOMPARE(place.place(), QRect(QPoint(start.x() + start.width() - size.width(), start.y()), size));
    // This works only if the size is applied to the place. Starting from the pulled frame, the
    // 2000 px wide row would come back at 1070 instead of 1046, and the very tall row at y = 0
    // instead of 45.
    QCOMPARE(place.resized(start.size(), available), start);
    QVERIFY(!place.reported(start));
    QCOMPARE(place.place(), start);
}

void PanelFrameTest::placeFollowsOnlyTheUsersMoves()
{
    const QRect launched(1046, 45, 370, 460);
    {
        // Mapped where it was asked, the window reports nothing: its first report is a move.
        PanelPlace unreported(launched);
        // The size is the launched one and the position is new, which is what marks a move even as
        // the first report.
        QVERIFY(unreported.reported(QRect(140, 220, 370, 460)));
    }
    PanelPlace place(launched);
    QVERIFY(!place.reported(launched));

    // Moved through the window manager, or by xdotool: the new place.
    const QRect moved(140, 220, 370, 460);
    QVERIFY(place.reported(moved));
    // Once accepted, a position is the known one, so the same report again is not a second move.
    QVERIFY(!place.reported(moved));
    QCOMPARE(place.place(), moved);

    // Two quick sizes, of which the window reports only the last: neither moves the place, nor
    // does a late report of the first.
    const QRect tall = place.resized(QSize(370, 2000), available);
    const QRect back = place.resized(QSize(370, 460), available);
    QCOMPARE(back, moved);
    QVERIFY(!place.reported(tall));
    QVERIFY(!place.reported(back));
    QCOMPARE(place.place(), moved);

    // What a window manager made of a size, unasked: another size, so not a move.
    QVERIFY(!place.reported(QRect(140, 0, 370, 875)));
    QCOMPARE(place.place(), moved);

    // A move the window reports together with a new size it was asked for, in one frame.
    place.resized(QSize(370, 120), available);
    // The size is the one asked for, but the position is neither the old one nor the one resized
    // returned, so the user's move must still be seen.
    QVERIFY(place.reported(QRect(1200, 255, 370, 120)));
    QCOMPARE(place.place(), QRect(1200, 255, 370, 120));
    // The place itself remains at x = 1200 and only the window is pulled in to 1070. The report of
    // 1070 that follows is therefore the panel's own doing.
    QCOMPARE(place.resized(QSize(370, 460), available), QRect(1070, 255, 370, 460));
    QVERIFY(!place.reported(QRect(1070, 255, 370, 460)));
    place.dragged(moved);

    // The panel's own drag moves the place at each step, and the reports of the steps, however
    // late, are its own.
    place.dragged(QRect(160, 230, 370, 460));
    place.dragged(QRect(180, 240, 370, 460));
    // The place is already at the second step by now. Taking this older report for a move would
    // throw the panel back to (160, 230).
    QVERIFY(!place.reported(QRect(160, 230, 370, 460)));
    QVERIFY(!place.reported(QRect(180, 240, 370, 460)));
    QCOMPARE(place.place(), QRect(180, 240, 370, 460));
}

void PanelFrameTest::placeKeepsThroughTheWindowManagersSteps_data()
{
    QTest::addColumn<QRect>("start");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QRect>>("steps");
    // The bar at the top right, 24 px from the edge, as openbox reports its changes of size.
    const QRect bar(1096, 45, 320, 76);
    // Both frames end at x = 1416, so folding and unfolding swap 1096 and 1046.
    const QRect full(1046, 45, 370, 460);
    QTest::newRow("unfolding: the new size at the old place first")
        << bar << full.size() << QList<QRect>{QRect(1096, 45, 370, 460), full};
    // 1070 is 1440 - 370, the new size pushed in from the right edge. Were it taken for the user's
    // place, folding again would put the bar at 1070 + 370 - 320 = 1120, and it would have drifted
    // 24 px to the right.
    QTest::newRow("unfolding: the new size pulled onto the screen first")
        << bar << full.size() << QList<QRect>{QRect(1070, 45, 370, 460), QRect(1070, 45, 370, 460), full};
    QTest::newRow("folding: the new size at the old place first")
        << full << bar.size() << QList<QRect>{QRect(1046, 45, 320, 76), bar};
    // At the old top the panel would reach 400 + 538 = 938, so it is shown at 875 - 538 = 337,
    // while its place stays at 400.
    QTest::newRow("growing past the bottom: the new size at the old place first") << QRect(1046, 400, 370,
        460) << QSize(370, 538) << QList<QRect>{QRect(1046, 400, 370, 538), QRect(1046, 337, 370, 538)};
}

// A window manager may apply size and position one after the other. The frames in between have the
// new size at a position nobody chose, and none of them may change the place.
void PanelFrameTest::placeKeepsThroughTheWindowManagersSteps()
{
    QFETCH(QRect, start);
    QFETCH(QSize, size);
    QFETCH(QList<QRect>, steps);
    PanelPlace place(start);
    QVERIFY(!place.reported(start));
    place.resized(size, available);
    // Read after resized and before the reports, so that the comparison below shows what the
    // reports did and not what the resize did.
    const QRect belongs = place.place();
    for (const QRect &step : steps)
        QVERIFY2(!place.reported(step), qPrintable(u"%1,%2"_s.arg(step.x()).arg(step.y())));
    QCOMPARE(place.place(), belongs);
    // Back at the first size, the window stands where it did.
    QCOMPARE(place.resized(start.size(), available), start);
    QVERIFY(!place.reported(start));
    QCOMPARE(place.place(), start);
}

void PanelFrameTest::cornerRadius_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("radius");
    QTest::newRow("full player") << QSize(370, 460) << 18;
    // The height may shrink to 120 without the panel counting as folded, so the bar's larger
    // radius must not set in that early.
    QTest::newRow("short full player") << QSize(370, 120) << 18;
    QTest::newRow("folded bar") << QSize(320, 76) << 24;
}

void PanelFrameTest::cornerRadius()
{
    QFETCH(QSize, size);
    QFETCH(int, radius);
    QCOMPARE(PanelFrame::cornerRadius(size), radius);
}

// The time is the run of digits after _TIME at the very end of the id. 0 stands for no usable
// time, so callers cannot tell a missing time from one that is too large.
void PanelFrameTest::timeOfStartupId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<uint>("time");
    QTest::newRow("launcher id") << u"launcher-1234-host-quillo-0_TIME5678901"_s << 5678901u;
    // X server times are 32 bits wide, so the largest value has to come through whole; a signed
    // int would not hold it.
    QTest::newRow("largest time") << u"x_TIME4294967295"_s << 4294967295u;
    QTest::newRow("past 32 bits") << u"x_TIME4294967296"_s << 0u;
    QTest::newRow("no time") << u"0f2a9c1e-token"_s << 0u;
    QTest::newRow("time not at the end") << u"x_TIME12_more"_s << 0u;
    QTest::newRow("empty") << QString() << 0u;
}

void PanelFrameTest::timeOfStartupId()
{
    QFETCH(QString, id);
    QFETCH(uint, time);
    QCOMPARE(X11Session::timeOf(id), time);
}

// xcb is chosen only when the user named no platform, something points to Wayland, and an X
// display exists. In the other rows the result is empty, which means no choice was made.
void PanelFrameTest::preferredPlatform_data()
{
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("session");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("chosen");

    QTest::newRow("wayland session with XWayland") << QByteArray() << "wayland"_ba
                                                   << "wayland-0"_ba
                                                   << ":0"_ba
                                                   << "xcb"_ba;
    // The Wayland display is enough by itself, as the session type may be unset.
    QTest::newRow("wayland display alone") << QByteArray() << QByteArray() << "wayland-0"_ba
                                           << ":1"_ba
                                           << "xcb"_ba;
    QTest::newRow("wayland without XWayland") << QByteArray() << "wayland"_ba
                                              << "wayland-0"_ba << QByteArray() << QByteArray();
    QTest::newRow("user's own platform wins") << "wayland"_ba
                                              << "wayland"_ba
                                              << "wayland-0"_ba
                                              << ":0"_ba << QByteArray();
    // An X display alone does not bring the answer xcb: without a sign of Wayland there is nothing
    // to override.
    QTest::newRow("X11 session") << QByteArray() << "x11"_ba << QByteArray() << ":0"_ba << QByteArray();
}

void PanelFrameTest::preferredPlatform()
{
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, session);
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, chosen);
    QCOMPARE(QuilloMain::preferredPlatform(platform, session, wayland, display), chosen);
}

void PanelFrameTest::startupRemoval_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("launcher id") << u"menu-42-host-quillo-0_TIME1234"_s
                                 << R"(remove: ID="menu-42-host-quillo-0_TIME1234")"_ba;
    QTest::newRow("spaces stay inside the quotes") << u"a b"_s << R"(remove: ID="a b")"_ba;
    // The expected text is a raw literal, so its backslashes are real characters. The id is the
    // five characters a"b\c, and the quote and the backslash each gain one backslash in front;
    // otherwise the quote would end the ID value early.
    QTest::newRow("quotes and backslashes are escaped") << u"a\"b\\c"_s << R"(remove: ID="a\"b\\c")"_ba;
    // The two bytes are the UTF-8 form of the one letter, spelled out so that the check does not
    // depend on how the source is encoded.
    QTest::newRow("UTF-8") << u"é"_s << "remove: ID=\"\xc3\xa9\""_ba;
}

void PanelFrameTest::startupRemoval()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, message);
    QCOMPARE(X11Session::startupRemoval(id), message);
}

void PanelFrameTest::shortcutPresses_data()
{
    // "p<time>" the key pressed, "r<time>" released, "f" the keyboard focus moved; counted has a
    // 1 for every press that shows or hides the panel and a 0 for every one taken for a repeat.
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("counted");
    QTest::newRow("two taps") << u"p0 r80 p1000 r1080"_s << u"11"_s;
    QTest::newRow("held: repeats as presses") << u"p0 p660 p700 p740 r800"_s << u"1000"_s;
    // A release and a press with the same time are one key repeat. In the first row the press
    // comes 920 ms after its release and counts.
    QTest::newRow("held: repeats as release and press pairs") << u"p0 r660 p660 r700 p700 r800"_s << u"100"_s;
    // Time alone never ends a hold here: even 5 seconds later, a press with neither a release nor
    // a focus change before it is a repeat.
    QTest::newRow("held on a plain X server, no release yet") << u"p0 p5000"_s << u"10"_s;
    // After a focus change the release may go unheard, so a long enough gap has to stand in for
    // it. 1500 ms is enough here, while in the next row 660 ms is not, since a key still held may
    // only then begin to repeat.
    QTest::newRow("release lost after the focus moved") << u"p0 f p1500 f p3000"_s << u"111"_s;
    QTest::newRow("held while a show moves the focus") << u"p0 f p660 p700 p740 r760 p2000"_s << u"10001"_s;
    QTest::newRow("release heard after the focus moved") << u"p0 f r80 p300"_s << u"11"_s;
    QTest::newRow("focus moving between presses") << u"p0 r80 f p200"_s << u"11"_s;
    // The clock restarts at 0 after 4294967295, so 200 is 496 ms after the first press. The
    // difference has to be taken in unsigned 32-bit arithmetic; a plain comparison would see time
    // run backwards.
    QTest::newRow("server clock wrapping") << u"p4294967000 f p200 p1500"_s << u"101"_s;
}

void PanelFrameTest::shortcutPresses()
{
    QFETCH(QString, events);
    QFETCH(QString, counted);
    ShortcutPresses presses;
    QString result;
    // Events are separated by exactly one space. An empty piece from a double space would fall
    // through to the last branch and act as a focus change.
    for (const QString &event : events.split(u' ')) {
        // A lone "f" has no digits and gives 0 here, which its branch does not use.
        const uint32_t time = event.mid(1).toUInt();
        if (event.startsWith(u'p'))
            result += presses.press(time) ? u'1' : u'0';
        else if (event.startsWith(u'r'))
            presses.release(time);
        else
            presses.focusMoved();
    }
    QCOMPARE(result, counted);
}

void PanelFrameTest::logicalPosition_data()
{
    QTest::addColumn<QList<X11Session::Screen>>("screens");
    QTest::addColumn<QPoint>("native");
    QTest::addColumn<QPointF>("logical");

    // Two 1920 x 1080 monitors side by side: Qt keeps each monitor's top-left corner and scales
    // the rest of it about that corner.
    const QList<X11Session::Screen> single{{QRect(0, 0, 1920, 1080), 1}};
    const QList<X11Session::Screen> pair{{QRect(0, 0, 1920, 1080), 1}, {QRect(1920, 0, 1920, 1080), 1}};
    // Each rectangle has its corner in native pixels and its size already divided by the scale, so
    // 960 x 540 at scale 2 covers 1920 x 1080 native pixels.
    const QList<X11Session::Screen> doubled{{QRect(0, 0, 960, 540), 2}, {QRect(1920, 0, 960, 540), 2}};
    const QList<X11Session::Screen> mixed{{QRect(0, 0, 1920, 1080), 1}, {QRect(1920, 0, 960, 540), 2}};
    QTest::newRow("one screen") << single << QPoint(500, 300) << QPointF(500, 300);
    QTest::newRow("second monitor") << pair << QPoint(3000, 100) << QPointF(3000, 100);
    QTest::newRow("scale 2, first monitor") << doubled << QPoint(1000, 600) << QPointF(500, 300);
    // The distance from the monitor's corner is halved, not the whole coordinate: 1920 + (3000 -
    // 1920) / 2 = 2460.
    QTest::newRow("scale 2, second monitor") << doubled << QPoint(3000, 100) << QPointF(2460, 50);
    QTest::newRow("scale 2, second monitor's first pixel") << doubled << QPoint(1920, 0) << QPointF(1920, 0);
    // The half pixels must survive. Rounded to whole numbers, 959.5 could not lead back to native
    // 1919.
    QTest::newRow("scale 2, first monitor's last pixel")
        << doubled << QPoint(1919, 1079) << QPointF(959.5, 539.5);
    QTest::newRow("only the second monitor doubled") << mixed << QPoint(2920, 1000) << QPointF(2420, 500);
    QTest::newRow("on no monitor: the first one's scale")
        << doubled << QPoint(4000, 100) << QPointF(2000, 50);
    QTest::newRow("no screens at all") << QList<X11Session::Screen>() << QPoint(7, 9) << QPointF(7, 9);
}

void PanelFrameTest::logicalPosition()
{
    QFETCH(QList<X11Session::Screen>, screens);
    QFETCH(QPoint, native);
    QFETCH(QPointF, logical);
    QCOMPARE(X11Session::logicalPosition(native, screens), logical);
    // The way back is checked only for points on a monitor; 3840 is the right edge of the second
    // one. Native (4000, 100) becomes (2000, 50), which lies inside the second monitor's logical
    // rectangle and would lead back to 1920 + 80 * 2 = 2080.
    if (!screens.isEmpty() && native.x() < 3840)
        QCOMPARE(X11Session::nativePosition(logical, screens), native);
}

// The guiless main creates no GUI application, so the tests run without a display; code under test
// must not come to need one. The moc include has to follow because the Q_OBJECT class is defined
// in a source file.
QTEST_GUILESS_MAIN(PanelFrameTest)
#include "tst_panelframe.moc"
