/*
 * Opens the panel on a fake Spotify and checks what a user sees and what the program sends. open()
 * builds the fake, the player, the search and the panel and waits until the first state has
 * arrived; a test then acts by mouse, keys or item properties. Results are read in three places:
 * properties of named items, the calls recorded by the panel's host, and the commands recorded by
 * the fake. State crosses the bus and layout comes later, so many checks poll up to a time limit,
 * while a plain comparison demands the result at once.
 */
#include "FakeSpotify.h"
#include "Panel.h"
#include "UrlRecorder.h"
#include "interface/ShortcutStatus.h"
#include "interface/TinyMode.h"
#include "playback/Player.h"
#include "websearch/Account.h"
#include "websearch/Search.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <memory>

using namespace Qt::StringLiterals;

// The player view and the shell with its tiny mode, drawn in a real window, driven by mouse and
// keyboard, against the real Player talking to the fake Spotify on the test bus.
class PanelTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these by name: initTestCase() runs once before all tests, init() and cleanup()
    // around each test and each data row.
    void initTestCase();
    void init();
    void cleanup();

    void firstShowAsksForTheFullSize();
    void startsFoldedAfterQuittingInTinyMode();
    void pinToggles();
    void transportSendsItsCommands_data();
    void transportSendsItsCommands();
    void showsWhatPlays_data();
    void showsWhatPlays();
    void positionBeyondTheDurationShowsTheDuration();
    void comingBackOnScreenShowsTheCurrentPosition();
    void draggedSlidersHoldAndSendOnceOnRelease_data();
    void draggedSlidersHoldAndSendOnceOnRelease();
    void releaseSendsTheNumberSpotifyReads_data();
    void releaseSendsTheNumberSpotifyReads();
    void keyboardSendsEachStep();
    void withoutSpotifyControlsRestAndOpenSpotifyOffers();
    void errorLineComesAndGoesWithoutAGap();
    void shortcutNoticeOutlivesPollsUntilDismissed();
    void outsideTextStaysWithinItsLines();
    void typingReportsAnInteractionOnce();
    void keyboardFocusShowsARingInTheAccent();
    void aClickShowsNoRing();
    void rightToLeftTextsStartAtTheLeadingEdge();

    void tinyModeFoldsAndUnfoldsOnTheTick();
    void anInteractionHoldsTheFold();
    void playOnTheFoldedBarDoesNotUnfold();
    void draggingTheBarMovesThePanel();
    void keepOpenLeavesTinyMode();
    void focusRequestUnfolds();
    void barShowsDragToMoveWithoutAnArtist();
    void barPlayWithoutSpotifyOpensSpotify();

    void switchesSpotifyLacksAreDisabledAndSaySo_data();
    void switchesSpotifyLacksAreDisabledAndSaySo();
    void showsEachKindOfContent_data();
    void showsEachKindOfContent();
    void artComesFromTheImageHost_data();
    void artComesFromTheImageHost();
    void releasedVolumeEndsAtWhatSpotifyKept_data();
    void releasedVolumeEndsAtWhatSpotifyKept();
    void ignoredSeekEndsAtThePositionSpotifyKept();
    void newTrackShowsItsPositionAgainstItsOwnDuration_data();
    void newTrackShowsItsPositionAgainstItsOwnDuration();

private:
    // The fake Spotify with state (none when state holds "absent"), a Player and the panel.
    void open(const QVariantMap &state = {});
    // The returned item belongs to the panel and may be null. Items such as the tiny bar or the
    // error line come and go, so a pointer to one should not be kept across such a change.
    QQuickItem *item(const QString &name) const;
    void click(QQuickItem *item);
    QPoint centre(QQuickItem *item) const;
    TinyMode *tinyMode() const;
    bool waitForCommand(const QString &command) const;

    // Stays null when a test opens with absent, so waitForCommand() and m_spotify may only be used
    // after an open with a fake.
    std::unique_ptr<FakeSpotify> m_spotify;
    std::unique_ptr<Player> m_player;
    std::unique_ptr<Account> m_account;
    std::unique_ptr<Search> m_search;
    std::unique_ptr<Panel> m_panel;
};

namespace {

constexpr int patience = 10'000; // ms; far above any wait the panel should need

// Pixels of an image within a small distance of a colour.
int pixelsNear(const QImage &image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The distance is the sum over the three channels. Against (100, 100, 100), a pixel of
            // (110, 110, 110) is 30 away and counts, one of (115, 115, 115) is 45 away and does
            // not.
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                    + std::abs(pixel.blue() - colour.blue())
                < 40)
                ++count;
        }
    }
    return count;
}

// The leftmost column of an image with a bright pixel, where drawn text begins; -1 for none.
int firstInkColumn(const QImage &image)
{
    // Columns are the outer loop, so the first hit is the leftmost. A grey level above 110 counts
    // as ink, which suits light text on a darker ground only.
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) > 110)
                return x;
        }
    }
    return -1;
}
// A SetPosition command names the track it is meant for, so the expected commands are built with
// this path.
const QString trackPath = u"/com/spotify/track/7wMq9yYmCbNGoCXtLOzmJn"_s;
// open() looks only for the key, not at its value.
const QVariantMap absent{{u"absent"_s, true}};

} // namespace

void PanelTest::initTestCase()
{
    Panel::prepare();
}

void PanelTest::init()
{
    // Every test starts from default settings. A test that wants tiny mode at launch writes the
    // setting after this and before open().
    QSettings().clear();
}

// The panel goes first because it was given plain pointers to the player and the search; the
// search goes before the account for the same reason. Keep that order when adding an object.
void PanelTest::cleanup()
{
    m_panel.reset();
    m_spotify.reset();
    m_player.reset();
    m_search.reset();
    m_account.reset();
}

void PanelTest::open(const QVariantMap &state)
{
    // The order matters: the fake has to be on the bus before the player first asks for it, and
    // the player must have its answer before the panel is built.
    if (!state.contains(u"absent"_s)) {
        m_spotify = std::make_unique<FakeSpotify>();
        // Keys in state replace this default, so artwork is empty unless a test names some. That
        // keeps the other tests from asking for a picture.
        QVariantMap withoutArt{{u"artUrl"_s, QString()}};
        withoutArt.insert(state);
        QVERIFY(m_spotify->start(withoutArt));
    }
    m_player = std::make_unique<Player>();
    // Nothing listens there: this panel's search is never connected.
    m_account = std::make_unique<Account>(QUrl(u"https://127.0.0.1:9"_s));
    m_search = std::make_unique<Search>(m_account.get(), QUrl(u"https://127.0.0.1:9"_s));
    // As at launch, the player has asked Spotify once before the panel shows.
    if (m_spotify)
        QTRY_VERIFY_WITH_TIMEOUT(m_player->available(), patience);
    m_panel = std::make_unique<Panel>(m_player.get(), m_search.get());
    m_panel->view->setPosition(100, 100);
    m_panel->view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel->view.get()));
    // Waits until the player holds this test's own title, or the default one when state has none.
    // The commands recorded so far are then dropped, so a test counts only what it causes. The
    // host's calls are kept, which is how the first resize can be checked.
    if (m_spotify) {
        QTRY_VERIFY_WITH_TIMEOUT(m_player->available(), patience);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_player->title(), state.value(u"title"_s, u"Harbour Lights"_s).toString(), patience);
        m_spotify->clearCalls();
    }
}

QQuickItem *PanelTest::item(const QString &name) const
{
    // Warns when nothing is found, which makes a null pointer in a failing test easy to trace.
    // Checks that poll for an item to come or go often ask m_panel->item() directly and so stay
    // quiet.
    QQuickItem *found = m_panel->item(name);
    if (!found)
        qWarning("no item %s", qPrintable(name));
    return found;
}

QPoint PanelTest::centre(QQuickItem *item) const
{
    // Scene coordinates are also the window's coordinates, which the mouse functions of Qt Test
    // expect.
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Press and release are delivered before this returns, so local effects can be compared right
// away; only what goes over the bus has to be waited for.
void PanelTest::click(QQuickItem *item)
{
    // Where the item is once the column has been laid out again.
    QVERIFY(QQuickTest::qWaitForPolish(m_panel->view.get()));
    QTest::mouseClick(m_panel->view.get(), Qt::LeftButton, {}, centre(item));
}

TinyMode *PanelTest::tinyMode() const
{
    return m_panel->shell()->findChild<TinyMode *>(u"tinyMode"_s);
}

bool PanelTest::waitForCommand(const QString &command) const
{
    // Matches a whole command, not its beginning: "Set Volume 0.8" is not found in "Set Volume
    // 0.85". Events are processed while waiting, and a timeout gives false.
    return QTest::qWaitFor([&] { return m_spotify->commands().contains(command); }, patience);
}

void PanelTest::firstShowAsksForTheFullSize()
{
    open();
    // Exactly one resize is allowed, so a panel that opened in one size and then corrected itself
    // would fail. The message lists all host calls.
    QVERIFY2(m_panel->host->callsStartingWith(u"resize"_s).size() == 1,
        qPrintable(m_panel->host->calls.join(u", "_s)));
    QCOMPARE(m_panel->host->callsStartingWith(u"resize"_s), QStringList{u"resize 370x460"_s});
    QTRY_COMPARE(m_panel->view->size(), QSize(370, 460));
    QCOMPARE(item(u"panel"_s)->size(), QSizeF(370, 460));
    QVERIFY(!item(u"tinyBar"_s));
}

void PanelTest::startsFoldedAfterQuittingInTinyMode()
{
    // Written before open(), as a previous run would have left it. The very first resize must then
    // be the bar's, with no full size before it.
    QSettings().setValue(TinyMode::settingsKey, true);
    open();
    QCOMPARE(m_panel->host->callsStartingWith(u"resize"_s), QStringList{u"resize 320x76"_s});
    QVERIFY(item(u"tinyBar"_s));
    // Folding hides the full view but keeps it, while the bar exists only when folded: the test
    // above finds no tinyBar at full size.
    QVERIFY(!item(u"quilloView"_s)->isVisible());
}

void PanelTest::pinToggles()
{
    open();
    QQuickItem *pin = item(u"pinButton"_s);
    QQuickItem *view = item(u"quilloView"_s);
    // The panel starts pinned, so the first click unpins. The recorded calls add up, which is why
    // the second check lists both.
    QCOMPARE(pin->property("symbol").toString(), u"pin-fill"_s);
    QCOMPARE(pin->property("tint").value<QColor>(), view->property("accent").value<QColor>());

    click(pin);
    QCOMPARE(m_panel->host->callsStartingWith(u"pin"_s), QStringList{u"pin false"_s});
    QCOMPARE(pin->property("symbol").toString(), u"pin"_s);
    QCOMPARE(pin->property("tint").value<QColor>(), view->property("secondary").value<QColor>());

    click(pin);
    QCOMPARE(m_panel->host->callsStartingWith(u"pin"_s), (QStringList{u"pin false"_s, u"pin true"_s}));
    QCOMPARE(pin->property("symbol").toString(), u"pin-fill"_s);
}

void PanelTest::transportSendsItsCommands_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("command");
    QTest::newRow("shuffle") << u"shuffleButton"_s << u"Set Shuffle true"_s;
    QTest::newRow("previous") << u"previousButton"_s << u"Previous"_s;
    QTest::newRow("play/pause") << u"playButton"_s << u"PlayPause"_s;
    QTest::newRow("next") << u"nextButton"_s << u"Next"_s;
    QTest::newRow("repeat") << u"repeatButton"_s << u"Set LoopStatus Playlist"_s;
}

void PanelTest::transportSendsItsCommands()
{
    QFETCH(QString, button);
    QFETCH(QString, command);
    // Both switches start off, so one click must lead to "true" for shuffle and to "Playlist" for
    // repeat.
    open({{u"shuffle"_s, false}, {u"loop"_s, u"None"_s}});
    click(item(button));
    QVERIFY(waitForCommand(command));
    // The command has arrived; the extra 300 ms give a second, unwanted one time to show up before
    // the count.
    QTest::qWait(300);
    QCOMPARE(m_spotify->commands().count(command), 1);
}

void PanelTest::showsWhatPlays_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("symbol");
    // The label tells the state but the symbol tells what a press will do: while playing, the
    // button shows pause.
    QTest::newRow("playing") << u"Playing"_s << u"NOW PLAYING"_s << u"pause-fill"_s;
    QTest::newRow("paused") << u"Paused"_s << u"SPOTIFY"_s << u"play-fill"_s;
}

void PanelTest::showsWhatPlays()
{
    QFETCH(QString, status);
    QFETCH(QString, label);
    QFETCH(QString, symbol);
    // Spotify counts in microseconds. 61,400,000 is 61.4 s and shows as 1:01, the fraction cut
    // off; 3,725,000,000 is 3,725 s and shows as 62:05, since minutes run on past the hour.
    open({{u"status"_s, status}, {u"title"_s, u"Veridis Quo"_s}, {u"artists"_s, QStringList{u"Daft Punk"_s}},
        {u"position"_s, qint64(61'400'000)}, {u"length"_s, qint64(3'725'000'000)}});
    QCOMPARE(item(u"stateLabel"_s)->property("text").toString(), label);
    QQuickItem *play = item(u"playButton"_s);
    // icon.source is a grouped property, which property() cannot read; QQmlProperty resolves the
    // dotted name.
    QVERIFY(QQmlProperty(play, u"icon.source"_s, qmlEngine(play))
            .read()
            .toUrl()
            .toString()
            .endsWith(symbol + u".svg"_s));
    QCOMPARE(item(u"title"_s)->property("text").toString(), u"Veridis Quo"_s);
    QCOMPARE(item(u"artist"_s)->property("text").toString(), u"Daft Punk"_s);
    QCOMPARE(item(u"elapsedLabel"_s)->property("text").toString(), u"1:01"_s);
    QCOMPARE(item(u"durationLabel"_s)->property("text").toString(), u"62:05"_s);
}

void PanelTest::positionBeyondTheDurationShowsTheDuration()
{
    // A position of 400 s in a song of 345 s is held at 345 s, which is 5:45, and the slider's
    // range is not stretched to fit.
    open({{u"position"_s, qint64(400'000'000)}, {u"length"_s, qint64(345'000'000)}});
    QQuickItem *view = item(u"quilloView"_s);
    QTRY_COMPARE_WITH_TIMEOUT(view->property("seek").toDouble(), 345.0, patience);
    QCOMPARE(item(u"elapsedLabel"_s)->property("text").toString(), u"5:45"_s);
    QCOMPARE(item(u"positionSlider"_s)->property("to").toDouble(), 345.0);
}

void PanelTest::comingBackOnScreenShowsTheCurrentPosition()
{
    open({{u"position"_s, qint64(61'000'000)}, {u"length"_s, qint64(345'000'000)}, {u"volume"_s, 0.4}});
    QQuickItem *view = item(u"quilloView"_s);
    QTRY_COMPARE_WITH_TIMEOUT(view->property("seek").toDouble(), 61.0, patience);
    m_panel->view->hide();

    // With the window hidden, the waits look at the player and not at the view: the new state has
    // to be there before the window comes back.
    QVERIFY(m_spotify->configure({{u"position"_s, qint64(200'000'000)}, {u"volume"_s, 0.8}}));
    QTRY_COMPARE_WITH_TIMEOUT(m_player->position(), 200.0, patience);
    QTRY_COMPARE_WITH_TIMEOUT(m_player->volume(), 80.0, patience);
    m_panel->view->show();
    // Compared without waiting: the view must have taken over the player's values by the time
    // show() returns, so no old position is seen. 200 s reads 3:20.
    QCOMPARE(view->property("seek").toDouble(), 200.0);
    QCOMPARE(view->property("volume").toDouble(), 80.0);
    QCOMPARE(item(u"elapsedLabel"_s)->property("text").toString(), u"3:20"_s);

    // And it follows the position again.
    QVERIFY(m_spotify->configure({{u"position"_s, qint64(210'000'000)}}));
    QTRY_COMPARE_WITH_TIMEOUT(view->property("seek").toDouble(), 210.0, patience);
}

namespace {

QQuickItem *handleOf(QQuickItem *slider)
{
    return slider->property("handle").value<QQuickItem *>();
}

// The number of the one command that starts with prefix, or NaN when there is not exactly one.
double onlyNumber(const QStringList &commands, const QString &prefix)
{
    QStringList found;
    for (const QString &command : commands) {
        if (command.startsWith(prefix))
            found.append(command);
    }
    // NaN makes the caller's comparison false, so no command and two commands both fail there.
    // Otherwise the number is the last word: "Set Volume 0.37" gives 0.37.
    if (found.size() != 1)
        return std::numeric_limits<double>::quiet_NaN();
    return found.constFirst().section(u' ', -1).toDouble();
}

} // namespace

void PanelTest::draggedSlidersHoldAndSendOnceOnRelease_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<QString>("shown"); // the view's property the slider shows
    QTest::addColumn<QString>("holding"); // true while the drag lasts
    QTest::addColumn<QVariantMap>("meanwhile"); // what Spotify reports during the drag
    QTest::addColumn<QString>("command"); // start of the command sent on release
    QTest::addColumn<double>("scale"); // command number per shown unit
    QTest::addColumn<double>("reported"); // what the slider shows once Spotify reports meanwhile again

    // The view counts in seconds and percent, Spotify in microseconds and from 0 to 1, hence the
    // scales 1e6 and 0.01. A reported 10,000,000 therefore shows as 10 and a reported 0.2 as 20.
    QTest::newRow("position") << u"positionSlider"_s << u"seek"_s << u"seeking"_s
                              << QVariantMap{{u"position"_s, qint64(10'000'000)}}
                              << u"SetPosition "_s + trackPath << 1e6 << 10.0;
    QTest::newRow("volume") << u"volumeSlider"_s << u"volume"_s << u"changingVolume"_s
                            << QVariantMap{{u"volume"_s, 0.2}} << u"Set Volume"_s << 0.01 << 20.0;
}

void PanelTest::draggedSlidersHoldAndSendOnceOnRelease()
{
    QFETCH(QString, slider);
    QFETCH(QString, shown);
    QFETCH(QString, holding);
    QFETCH(QVariantMap, meanwhile);
    QFETCH(QString, command);
    QFETCH(double, scale);
    QFETCH(double, reported);

    open({{u"position"_s, qint64(83'000'000)}, {u"length"_s, qint64(345'000'000)}, {u"volume"_s, 0.64}});
    QQuickItem *view = item(u"quilloView"_s);
    QQuickItem *control = item(slider);
    QWindow *window = m_panel->view.get();
    // The press lands on the handle itself, so the drag starts from the value shown.
    const QPoint start = centre(handleOf(control));
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    // Eight moves of 10 pixels to the left give eight values on the way; none of them may be sent
    // before the release.
    for (int dx = 10; dx <= 80; dx += 10)
        QTest::mouseMove(window, start - QPoint(dx, 0));
    QVERIFY(view->property(holding.toUtf8()).toBool());
    const double dragged = view->property(shown.toUtf8()).toDouble();
    const QString elapsed = item(u"elapsedLabel"_s)->property("text").toString();
    QCOMPARE(control->property("value").toDouble(), dragged);

    // Spotify moves on during the drag; the slider stays with the pointer.
    QVERIFY(m_spotify->configure(meanwhile));
    // The spy is set up before the refresh, so the signal of that reading cannot be missed. Only
    // once a status has been read does an unchanged slider prove that the drag holds it.
    QSignalSpy polls(m_player.get(), &Player::statusRead);
    m_player->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(polls.size() >= 1, patience);
    QCOMPARE(view->property(shown.toUtf8()).toDouble(), dragged);
    QCOMPARE(item(u"elapsedLabel"_s)->property("text").toString(), elapsed);
    QVERIFY(m_spotify->commands().filter(command).isEmpty());

    // Released where the last move ended, so the value sent has to be the one read in dragged.
    QTest::mouseRelease(window, Qt::LeftButton, {}, start - QPoint(80, 0));
    QVERIFY(!view->property(holding.toUtf8()).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!m_spotify->commands().filter(command).isEmpty(), patience);
    QTest::qWait(300);
    const double sent = onlyNumber(m_spotify->commands(), command);
    // Volume is sent in whole percent, cut and not rounded: 41.7 is sent as 0.41. A position keeps
    // its fraction, so 52.5 s goes out as 52,500,000.
    const double expected = slider == u"volumeSlider"_s ? std::trunc(dragged) * scale : dragged * scale;
    QVERIFY2(std::abs(sent - expected) < 1e-3, qPrintable(m_spotify->commands().join(u", "_s)));

    // Released, the slider follows Spotify again.
    QVERIFY(m_spotify->configure(meanwhile));
    // The same report is given a second time because the released value may have replaced it in
    // the fake in the meantime.
    QTRY_COMPARE_WITH_TIMEOUT(view->property(shown.toUtf8()).toDouble(), reported, patience);
}

void PanelTest::releaseSendsTheNumberSpotifyReads_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("command");
    // These rows fix the written form as well as the value: 37.9 is cut to 0.37, 0.6 to a plain 0,
    // and 100 is "1" with no decimals. Positions are whole microseconds without an exponent, so
    // 83.25 s is 83250000.
    QTest::newRow("volume 37.9") << u"volumeSlider"_s << 37.9 << u"Set Volume 0.37"_s;
    QTest::newRow("volume 100") << u"volumeSlider"_s << 100.0 << u"Set Volume 1"_s;
    QTest::newRow("volume 0.6") << u"volumeSlider"_s << 0.6 << u"Set Volume 0"_s;
    QTest::newRow("position 83.25") << u"positionSlider"_s << 83.25
                                    << u"SetPosition "_s + trackPath + u" 83250000"_s;
    QTest::newRow("position 120") << u"positionSlider"_s << 120.0
                                  << u"SetPosition "_s + trackPath + u" 120000000"_s;
}

void PanelTest::releaseSendsTheNumberSpotifyReads()
{
    QFETCH(QString, slider);
    QFETCH(double, value);
    QFETCH(QString, command);
    open({{u"length"_s, qint64(345'000'000)}});
    QQuickItem *control = item(slider);
    // A gesture that leaves the handle exactly here, as the slider reports it: pressed, moved,
    // released.
    control->setProperty("pressed", true);
    // The order copies a real gesture: the value has to change while the slider is pressed, and
    // moved tells the view about it. Clearing pressed is the release.
    control->setProperty("value", value);
    QVERIFY(QMetaObject::invokeMethod(control, "moved"));
    control->setProperty("pressed", false);
    QVERIFY2(waitForCommand(command), qPrintable(m_spotify->commands().join(u", "_s)));
    QTest::qWait(300);
    // The first two words name the kind of command without its number: "Set Volume" from "Set
    // Volume 0.37". For a position the second word is the track path. One command of that kind in
    // all means that no other value was sent either.
    const QString kind = command.section(u' ', 0, 1);
    QCOMPARE(m_spotify->commands().filter(kind).size(), 1);
}

void PanelTest::keyboardSendsEachStep()
{
    open({{u"volume"_s, 0.5}});
    QQuickItem *volume = item(u"volumeSlider"_s);
    // One key press now means one percent, so two presses from 50 give 51 and 52. Both must be
    // sent: steps from the keyboard are not held back and merged as a drag is.
    volume->setProperty("stepSize", 1);
    volume->forceActiveFocus();
    QTest::keyClick(m_panel->view.get(), Qt::Key_Right);
    QTest::keyClick(m_panel->view.get(), Qt::Key_Right);
    QTRY_COMPARE_WITH_TIMEOUT(m_spotify->commands().filter(u"Set Volume"_s),
        (QStringList{u"Set Volume 0.51"_s, u"Set Volume 0.52"_s}), patience);
}

void PanelTest::withoutSpotifyControlsRestAndOpenSpotifyOffers()
{
    // Set up before anything can be clicked, so the spotify: address is recorded here.
    UrlRecorder links({u"spotify"_s});
    open(absent);
    QVERIFY(!item(u"transportRow"_s)->isEnabled());
    QVERIFY(!item(u"positionSlider"_s)->isEnabled());
    QVERIFY(!item(u"volumeSlider"_s)->isEnabled());
    QVERIFY(item(u"pinButton"_s)->isEnabled());
    // Without a song there is no duration, and the slider's range ends at 1 so that it is not
    // empty.
    QCOMPARE(item(u"positionSlider"_s)->property("to").toDouble(), 1.0);

    // Nothing reacts, not even to a screen reader's press.
    QQuickItem *next = item(u"nextButton"_s);
    // The string form of SIGNAL is needed because the button is known here only as a QQuickItem,
    // which declares no clicked signal.
    QSignalSpy clicks(next, SIGNAL(clicked()));
    click(next);
    QCOMPARE(clicks.size(), 0);
    QCOMPARE(m_player->error(), QString());

    QQuickItem *openSpotify = item(u"openSpotifyButton"_s);
    QVERIFY(openSpotify->isVisible());
    click(openSpotify);
    QCOMPARE(links.opened, QStringList{u"spotify:"_s});
}

void PanelTest::errorLineComesAndGoesWithoutAGap()
{
    open();
    QQuickItem *field = item(u"searchArea"_s);
    QQuickItem *view = item(u"quilloView"_s);
    // The search area lies below the place of the error line, so its height in the view tells
    // whether the line takes up room.
    const double fieldY = field->mapToItem(view, {0, 0}).y();
    // The line is made only while there is an error to show.
    QCOMPARE(m_panel->item(u"errorLine"_s), nullptr);

    // The fake now refuses its calls. Nothing is clicked: the error has to come from the player's
    // own polling.
    QVERIFY(m_spotify->configure({{u"mode"_s, u"deny"_s}}));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_panel->item(u"errorLine"_s) && m_panel->item(u"errorLine"_s)->isVisible(), patience);
    QQuickItem *error = item(u"errorLine"_s);
    QCOMPARE(error->property("text").toString(), m_player->error());
    QVERIFY(!m_player->error().isEmpty());
    QCOMPARE(error->property("color").value<QColor>(), QColor(u"orange"_s));
    QVERIFY(error->property("selectByMouse").toBool());
    QTRY_VERIFY(field->mapToItem(view, {0, 0}).y() > fieldY);
    // With the Open Spotify button too, the column no longer fits 460 points: the panel grows
    // so that the footer stays on screen.
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->view->height() > 460, patience);
    QQuickItem *quit = item(u"quitButton"_s);
    // The lower edge of the last button must leave 20 units below it, which fails if the window
    // did not grow with its content.
    QVERIFY(quit->mapToScene({0, quit->height()}).y() <= m_panel->view->height() - 20);

    QVERIFY(m_spotify->configure({{u"mode"_s, u"normal"_s}}));
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->item(u"errorLine"_s), nullptr, patience);
    // The search area has to return to exactly the height measured at the start: a hidden line
    // that still took up spacing would leave it lower.
    QTRY_COMPARE_WITH_TIMEOUT(field->mapToItem(view, {0, 0}).y(), fieldY, patience);
    QTRY_COMPARE(m_panel->host->calls.last(), u"resize 370x460"_s);
}

void PanelTest::shortcutNoticeOutlivesPollsUntilDismissed()
{
    open();
    ShortcutStatus *shortcut = m_panel->host->shortcut();
    // m_panel->item() is asked directly here, since having no notice is the normal case.
    QCOMPARE(m_panel->item(u"shortcutNotice"_s), nullptr);
    QCOMPARE(item(u"shortcutReminder"_s)->property("text").toString(), u"ALT SPACE  show / hide"_s);

    // Only the shortcut's state is changed; the notice, the footer's reminder and the hide
    // button's help all have to follow from it.
    shortcut->setState(ShortcutStatus::State::InUse);
    QTRY_VERIFY(m_panel->item(u"shortcutNotice"_s));
    QCOMPARE(item(u"shortcutNoticeText"_s)->property("text").toString(), shortcut->notice());
    QCOMPARE(item(u"shortcutReminder"_s)->property("text").toString(), u"Bind a key to quillo --toggle"_s);
    QCOMPARE(item(u"hideButton"_s)->property("help").toString(), u"Hide"_s);
    // The footer stays on screen below it.
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->view->height() > 460, patience);
    QQuickItem *quit = item(u"quitButton"_s);
    QVERIFY(quit->mapToScene({0, quit->height()}).y() <= m_panel->view->height() - 20);

    // An error comes and a good poll clears it: the notice stays all along.
    QVERIFY(m_spotify->configure({{u"mode"_s, u"deny"_s}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->item(u"errorLine"_s), patience);
    QVERIFY(item(u"shortcutNotice"_s)->isVisible());
    QVERIFY(m_spotify->configure({{u"mode"_s, u"normal"_s}}));
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->item(u"errorLine"_s), nullptr, patience);
    QVERIFY(item(u"shortcutNotice"_s)->isVisible());

    click(item(u"dismissShortcutNotice"_s));
    QTRY_COMPARE(m_panel->item(u"shortcutNotice"_s), nullptr);
    // Dismissing removes the notice only. The shortcut is still taken, so the reminder keeps
    // naming the other way to show the panel.
    QCOMPARE(item(u"shortcutReminder"_s)->property("text").toString(), u"Bind a key to quillo --toggle"_s);
    QTRY_COMPARE(m_panel->host->calls.last(), u"resize 370x460"_s);
}

void PanelTest::outsideTextStaysWithinItsLines()
{
    // The sentence has 36 characters, so the loop ends at 100,008, far beyond what two lines can
    // show.
    QString huge;
    while (huge.size() < 100'000)
        huge += u"Spotify failed to answer this call. "_s;
    open({{u"title"_s, huge}, {u"artists"_s, QStringList{huge}}});
    // Accessible is an attached object, out of reach of property(). An expression evaluated in the
    // item's own context reads it as QML would.
    const auto attached = [](QQuickItem *item, const QString &name) {
        QQmlExpression expression(qmlContext(item), item, u"Accessible."_s + name);
        return expression.evaluate().toString();
    };
    // Title and artist: their lines, elided; the whole, cut, for screen readers.
    for (const auto &[name, lines] : {std::pair{u"title"_s, 2}, std::pair{u"artist"_s, 1}}) {
        QQuickItem *text = item(name);
        QCOMPARE(text->property("lineCount").toInt(), lines);
        QVERIFY(text->property("truncated").toBool());
        const QString whole = text->property("text").toString();
        // 500 characters of the original and the ellipsis make 501. The next line takes the
        // ellipsis off again and checks that the rest is an unchanged beginning.
        QCOMPARE(whole.size(), 501);
        QVERIFY(huge.startsWith(whole.chopped(1)) && whole.endsWith(u'\u2026'));
        QCOMPARE(attached(text, u"name"_s), whole);
        QCOMPARE(attached(text, u"description"_s), whole);
    }

    // An error 100,000 characters long takes the two lines of a short one.
    QVERIFY(m_spotify->configure({{u"mode"_s, u"fail"_s}, {u"failure"_s, huge}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->item(u"errorLine"_s), patience);
    QQuickItem *error = item(u"errorLine"_s);
    // The error line shortens its own text to fit two lines, so here text holds what is drawn and
    // whole holds the longer version, cut at 500 characters.
    QTRY_VERIFY_WITH_TIMEOUT(error->property("elided").toBool(), patience);
    QCOMPARE(error->property("lineCount").toInt(), 2);
    QVERIFY(error->property("text").toString().endsWith(u'\u2026'));
    QVERIFY(error->property("selectByMouse").toBool());
    const QString whole = error->property("whole").toString();
    QCOMPARE(whole.size(), 501);
    QCOMPARE(attached(error, u"description"_s), whole);
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->host->calls.last().startsWith(u"resize"_s), patience);
    QTest::qWait(300);
    // Taken after 300 ms of rest, so that it is the final size for the long error and not a step
    // on the way.
    const QString longSize = m_panel->host->calls.last();
    QVERIFY(QQuickTest::qWaitForPolish(m_panel->view.get()));
    QQuickItem *quit = item(u"quitButton"_s);
    QVERIFY(quit->mapToScene({0, quit->height()}).y() <= m_panel->view->height() - 20);

    // The pointer resting on it shows the whole, cut, in a tooltip.
    QTest::mouseMove(m_panel->view.get(), centre(error) - QPoint(0, 40));
    // The pointer first stops 40 units higher, so this second move enters the line and starts its
    // hover.
    QTest::mouseMove(m_panel->view.get(), centre(error));
    QTRY_VERIFY_WITH_TIMEOUT(item(u"errorTip"_s)->property("active").toBool(), patience);
    QCOMPARE(item(u"errorTip"_s)->property("item").value<QObject *>()->property("text").toString(), whole);

    // 300 characters are below the cut but still fill two lines. The panel therefore has no reason
    // to resize, and the host's last call must still be the old one.
    const QString shorter = huge.left(300);
    QVERIFY(m_spotify->configure({{u"failure"_s, shorter}}));
    QTRY_COMPARE_WITH_TIMEOUT(m_player->error(), shorter, patience);
    QTest::qWait(300);
    QCOMPARE(error->property("lineCount").toInt(), 2);
    QCOMPARE(m_panel->host->calls.last(), longSize);
    QVERIFY(m_spotify->configure({{u"mode"_s, u"normal"_s}}));
}

void PanelTest::typingReportsAnInteractionOnce()
{
    open();
    QSignalSpy reports(tinyMode(), &TinyMode::interactingChanged);
    QQuickItem *field = item(u"searchField"_s);
    // Setting the text gives the field no focus, so the text alone has to count as an interaction.
    field->setProperty("text", u"d"_s);
    QCOMPARE(reports.size(), 1);
    QVERIFY(tinyMode()->interacting());
    field->setProperty("text", u"da"_s);
    // A second letter changes nothing about interacting, so the signal must not be sent again. The
    // second report comes only when the clear button empties the field.
    QCOMPARE(reports.size(), 1);

    click(item(u"clearButton"_s));
    QCOMPARE(field->property("text").toString(), QString());
    QCOMPARE(reports.size(), 2);
    QVERIFY(!tinyMode()->interacting());
}

void PanelTest::keyboardFocusShowsARingInTheAccent()
{
    // Paused, so that playback changes nothing in the picture between the two grabs being
    // compared.
    open({{u"status"_s, u"Paused"_s}});
    m_panel->view->requestActivate();
    QTRY_VERIFY(m_panel->view->isActive());
    const QColor accent = m_panel->shell()->property("accent").value<QColor>();
    QVERIFY(QQuickTest::qWaitForPolish(m_panel->view.get()));
    const QImage unfocused = m_panel->view->grabWindow();
    QStringList order;
    // Tab goes round until the first control has focus again. The limit of 30 steps ends the loop
    // if that never happens.
    for (int step = 0; step < 30; ++step) {
        QTest::keyClick(m_panel->view.get(), Qt::Key_Tab);
        QQuickItem *focused = m_panel->view->activeFocusItem();
        QVERIFY(focused);
        if (!order.isEmpty() && focused->objectName() == order.constFirst())
            break;
        order.append(focused->objectName());
        // The control and a margin around it: a ring may be drawn just outside.
        const QRect area = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()))
                               .toAlignedRect()
                               .adjusted(-12, -12, 12, 12)
                               .intersected(unfocused.rect());
        // The same area is cut from both pictures, so the difference lies in this control and its
        // surroundings. The area was limited to the window before, as a copy beyond the edge would
        // add empty pixels.
        const QImage shown = m_panel->view->grabWindow().copy(area);
        const QImage before = unfocused.copy(area);
        QVERIFY2(shown != before, qPrintable(focused->objectName() + u" shows no focus"_s));
        // A mere change of shade is not enough: over 40 more pixels must be near the accent.
        // Counting the difference leaves out accent colour the control already had.
        QVERIFY2(pixelsNear(shown, accent) > pixelsNear(before, accent) + 40,
            qPrintable(focused->objectName() + u" shows no ring in the accent colour"_s));
    }
    // Every control, in the order of the panel.
    QCOMPARE(order,
        (QStringList{u"pinButton"_s, u"tinyButton"_s, u"settingsButton"_s, u"hideButton"_s,
            u"positionSlider"_s, u"shuffleButton"_s, u"previousButton"_s, u"playButton"_s, u"nextButton"_s,
            u"repeatButton"_s, u"volumeSlider"_s, u"searchField"_s, u"quitButton"_s}));
}

void PanelTest::aClickShowsNoRing()
{
    open({{u"status"_s, u"Paused"_s}});
    QQuickItem *shuffle = item(u"shuffleButton"_s);
    QVERIFY(QQuickTest::qWaitForPolish(m_panel->view.get()));
    const QRect area = shuffle->mapRectToScene(QRectF(0, 0, shuffle->width(), shuffle->height()))
                           .toAlignedRect()
                           .adjusted(-12, -12, 12, 12);
    // The same margin as in the keyboard test, so a ring drawn just outside the button would be
    // caught.
    const QImage before = m_panel->view->grabWindow().copy(area);
    click(shuffle);
    // Away before its tooltip could show.
    QTest::mouseMove(m_panel->view.get(), QPoint(2, 2));
    // Waiting for the command shows that the click took effect; without that, an unchanged picture
    // would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!m_spotify->commands().filter(u"Set Shuffle"_s).isEmpty(), patience);
    QVERIFY(!shuffle->hasActiveFocus());
    QCOMPARE(m_panel->view->grabWindow().copy(area), before);
}

void PanelTest::rightToLeftTextsStartAtTheLeadingEdge()
{
    open({{u"title"_s, u"שלום עולם"_s}, {u"artists"_s, QStringList{u"فيروز"_s}}});
    QVERIFY(QQuickTest::qWaitForPolish(m_panel->view.get()));
    const QImage shot = m_panel->view->grabWindow();
    // The state label is written in Latin letters and gives the edge at which the Hebrew title and
    // the Arabic artist have to begin too.
    const int leading = qRound(item(u"stateLabel"_s)->mapToScene({0, 0}).x());
    for (const QString &name : {u"stateLabel"_s, u"title"_s, u"artist"_s}) {
        QQuickItem *text = item(name);
        const QRect area = text->mapRectToScene(QRectF(0, 0, text->width(), text->height())).toAlignedRect();
        // The column counts from the left of the cut-out, so area.x() is added to get back to the
        // window. An area at 20 with ink at column 2 begins at 22 and passes against a label at
        // 20; the 3 pixels allow for the space inside a glyph.
        const int ink = firstInkColumn(shot.copy(area));
        QVERIFY2(ink >= 0, qPrintable(name));
        QVERIFY2(std::abs(area.x() + ink - leading) <= 3,
            qPrintable(name + u" begins at %1, the label at %2"_s.arg(area.x() + ink).arg(leading)));
    }
}

void PanelTest::tinyModeFoldsAndUnfoldsOnTheTick()
{
    open();
    TinyMode *tiny = tinyMode();
    click(item(u"tinyButton"_s));
    QVERIFY(tiny->tiny());
    QVERIFY(tiny->collapsed());
    // The choice is saved at the click, not on closing, so the next start can fold at once.
    QVERIFY(QSettings().value(TinyMode::settingsKey).toBool());
    QTRY_COMPARE(m_panel->host->calls.last(), u"resize 320x76"_s);
    const QStringList calls = m_panel->host->calls;
    // From the first release of the keyboard to the end there are exactly these three calls: the
    // keyboard is given up before the window shrinks.
    QCOMPARE(calls.mid(calls.indexOf(u"releaseKeyboard"_s)),
        (QStringList{u"releaseKeyboard"_s, u"releaseKeyboard"_s, u"resize 320x76"_s}));
    QTRY_VERIFY(item(u"tinyBar"_s));
    QVERIFY(!item(u"quilloView"_s)->isVisible());

    // The switch parks the hover machine until the pointer has been seen outside.
    QTest::qWait(300);
    QElapsedTimer resting;
    // The host's reading stands in for the real pointer and is looked at on each tick. No event is
    // processed between this line and the start of the timer, so the countdown cannot begin before
    // the timer does.
    m_panel->host->reading.inside = true;
    resting.start();
    QTRY_VERIFY_WITH_TIMEOUT(!tiny->collapsed(), patience);
    // 450 ms is the least the opening may take. The tick adds some time on top, so there is no
    // tight upper limit.
    QVERIFY(resting.elapsed() >= 450);
    QTRY_COMPARE(m_panel->host->calls.last(), u"resize 370x460"_s);
    QVERIFY(item(u"quilloView"_s)->isVisible());

    QElapsedTimer away;
    m_panel->host->reading.inside = false;
    away.start();
    QTRY_VERIFY_WITH_TIMEOUT(tiny->collapsed(), patience);
    QVERIFY(away.elapsed() >= 650);
    QTRY_COMPARE(m_panel->host->calls.last(), u"resize 320x76"_s);
    // Folded by the hover, too, no control keeps the keyboard.
    const QStringList folded = m_panel->host->calls;
    // The last call is the resize, so the one before it must have released the keyboard.
    QCOMPARE(folded.at(folded.size() - 2), u"releaseKeyboard"_s);
}

void PanelTest::anInteractionHoldsTheFold()
{
    QSettings().setValue(TinyMode::settingsKey, true);
    open();
    TinyMode *tiny = tinyMode();
    // Opened by the pointer and not by a click, so that the panel is still in tiny mode and wants
    // to fold later.
    m_panel->host->reading.inside = true;
    QTRY_VERIFY_WITH_TIMEOUT(!tiny->collapsed(), patience);

    item(u"searchField"_s)->setProperty("text", u"daft"_s);
    m_panel->host->reading.inside = false;
    // 1.5 s is more than twice the fold delay of 0.65 s, so a fold that was not held would have
    // come by now.
    QTest::qWait(1500);
    QVERIFY(!tiny->collapsed());

    item(u"searchField"_s)->setProperty("text", QString());
    QElapsedTimer ended;
    ended.start();
    QTRY_VERIFY_WITH_TIMEOUT(tiny->collapsed(), patience);
    // The countdown ran out long ago: the fold comes on the next tick, not 0.65 s later.
    QVERIFY(ended.elapsed() < 650);
}

void PanelTest::playOnTheFoldedBarDoesNotUnfold()
{
    QSettings().setValue(TinyMode::settingsKey, true);
    open();
    TinyMode *tiny = tinyMode();
    QTRY_VERIFY(item(u"tinyPlayButton"_s));
    QQuickItem *play = item(u"tinyPlayButton"_s);
    // The pointer is inside with the button down, as in a real press. The reading and the signal
    // are both given by hand because Qt Test's click does not reach the host.
    m_panel->host->reading = {true, true};
    // What the panel does on every press inside it.
    emit m_panel->host->pointerPressed();
    click(play);
    m_panel->host->reading = {true, false};
    QVERIFY(waitForCommand(u"PlayPause"_s));
    // Resting inside for 0.45 s would normally open the panel; after 1.2 s a bar that is still
    // folded shows that the press parked the hover.
    QTest::qWait(1200);
    QVERIFY(tiny->collapsed());

    m_panel->host->reading.inside = false;
    // Long enough for a tick to see the pointer outside, which ends the parking, and shorter than
    // the fold delay. Coming back then opens the panel as usual.
    QTest::qWait(400);
    m_panel->host->reading.inside = true;
    QTRY_VERIFY_WITH_TIMEOUT(!tiny->collapsed(), patience);
}

void PanelTest::draggingTheBarMovesThePanel()
{
    QSettings().setValue(TinyMode::settingsKey, true);
    open();
    QTRY_VERIFY(item(u"dragArea"_s));
    QWindow *window = m_panel->view.get();
    const QPoint start = centre(item(u"dragArea"_s));
    m_panel->host->reading = {true, true};
    emit m_panel->host->pointerPressed();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    // One unit each way is still a click and not a drag, so the host must not be asked to move
    // anything yet.
    QTest::mouseMove(window, start + QPoint(1, 1));
    QCOMPARE(m_panel->host->callsStartingWith(u"move"_s), QStringList());
    QTest::mouseMove(window, start + QPoint(6, 2));
    QTest::mouseMove(window, start + QPoint(12, 4));
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(12, 4));
    m_panel->host->reading = {true, false};
    // Each of the two longer moves gives one "move true", and the release ends the drag with "move
    // false".
    QCOMPARE(m_panel->host->callsStartingWith(u"move"_s),
        (QStringList{u"move true"_s, u"move true"_s, u"move false"_s}));

    QTest::qWait(1200);
    // The pointer has rested on the bar all this time, but a drag begins with a press, which parks
    // the hover just as the play button does.
    QVERIFY(tinyMode()->collapsed());
}

void PanelTest::keepOpenLeavesTinyMode()
{
    QSettings().setValue(TinyMode::settingsKey, true);
    open();
    QTRY_VERIFY(item(u"keepOpenButton"_s));
    // Measured before the click, because the button goes away with the bar.
    QCOMPARE(item(u"keepOpenButton"_s)->width(), 22.0);
    click(item(u"keepOpenButton"_s));
    QVERIFY(!tinyMode()->tiny());
    QTRY_COMPARE(m_panel->host->calls.last(), u"resize 370x460"_s);
    // A new QSettings object sees what the panel has just stored, so the next start would open at
    // full size.
    QVERIFY(!QSettings().value(TinyMode::settingsKey).toBool());
    QTRY_VERIFY(!item(u"tinyBar"_s));
}

void PanelTest::focusRequestUnfolds()
{
    QSettings().setValue(TinyMode::settingsKey, true);
    open();
    m_panel->view->requestActivate();
    // An item can have active focus only in an active window, so the test waits for that before
    // asking for the search field.
    QTRY_VERIFY(m_panel->view->isActive());
    QQuickItem *shell = m_panel->shell();
    QQuickItem *field = item(u"searchField"_s);

    emit m_panel->host->searchFocusRequested();
    // The unfolding is immediate, with no countdown: someone who asks for the search field is
    // about to type. The focus itself follows a little later and is waited for.
    QVERIFY(!tinyMode()->collapsed());
    QCOMPARE(shell->property("focusRequest").toInt(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), patience);
    // The focused field is an interaction: the panel stays open with the pointer outside.
    QTest::qWait(1200);
    QVERIFY(!tinyMode()->collapsed());

    // The panel gives up the keyboard: nothing holds the panel open any more.
    emit m_panel->host->keyboardReleased();
    // The focus goes at once and the interaction with it. The pointer was never inside, so the
    // fold then follows from the hover alone.
    QVERIFY(!field->hasActiveFocus());
    QVERIFY(!tinyMode()->interacting());
    QTRY_VERIFY_WITH_TIMEOUT(tinyMode()->collapsed(), patience);
}

void PanelTest::barShowsDragToMoveWithoutAnArtist()
{
    QSettings().setValue(TinyMode::settingsKey, true);
    // An empty list replaces the fake's default artist, and the bar uses the free line for its
    // hint.
    open({{u"artists"_s, QStringList()}, {u"title"_s, u"Nameless"_s}});
    QTRY_VERIFY(item(u"tinyArtist"_s));
    QCOMPARE(item(u"tinyTitle"_s)->property("text").toString(), u"Nameless"_s);
    QCOMPARE(item(u"tinyArtist"_s)->property("text").toString(), u"Drag to move"_s);
}

void PanelTest::barPlayWithoutSpotifyOpensSpotify()
{
    UrlRecorder links({u"spotify"_s});
    QSettings().setValue(TinyMode::settingsKey, true);
    open(absent);
    QTRY_VERIFY(item(u"tinyPlayButton"_s));
    // The same play button that sends PlayPause when Spotify runs has to start Spotify when there
    // is none to talk to.
    click(item(u"tinyPlayButton"_s));
    QCOMPARE(links.opened, QStringList{u"spotify:"_s});
}

void PanelTest::switchesSpotifyLacksAreDisabledAndSaySo_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("missingHelp");
    QTest::addColumn<QString>("help");
    // property is the name the fake leaves out, button the control that depends on it, and other
    // the neighbour that must not be disabled along with it.
    QTest::newRow("shuffle") << u"Shuffle"_s << u"shuffleButton"_s << u"repeatButton"_s
                             << u"Spotify does not offer shuffle"_s << u"Toggle shuffle"_s;
    QTest::newRow("repeat") << u"LoopStatus"_s << u"repeatButton"_s << u"shuffleButton"_s
                            << u"Spotify does not offer repeat"_s << u"Toggle repeat"_s;
}

void PanelTest::switchesSpotifyLacksAreDisabledAndSaySo()
{
    QFETCH(QString, property);
    QFETCH(QString, button);
    QFETCH(QString, other);
    QFETCH(QString, missingHelp);
    QFETCH(QString, help);
    open({{u"missing"_s, QStringList{property}}});
    QQuickItem *lacking = item(button);
    QVERIFY(!lacking->isEnabled());
    QCOMPARE(lacking->property("help").toString(), missingHelp);
    // Asks for what a screen reader would be told: the name has to give the reason, as the tooltip
    // does.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(lacking);
    QVERIFY(reader);
    QCOMPARE(reader->text(QAccessible::Name), missingHelp);
    QVERIFY(item(other)->isEnabled());
    click(lacking);
    QTest::qWait(300);
    // A click on a disabled switch must neither reach Spotify nor raise an error; the 300 ms
    // before this leave time for a late one.
    QCOMPARE(m_spotify->commands(), QStringList());
    QCOMPARE(m_player->error(), QString());

    // Spotify offers it again: so does the panel, at the next poll.
    QVERIFY(m_spotify->configure({{u"missing"_s, QStringList()}}));
    QTRY_VERIFY_WITH_TIMEOUT(lacking->isEnabled(), patience);
    QCOMPARE(lacking->property("help").toString(), help);
    click(lacking);
    QVERIFY(waitForCommand(u"Get "_s + property));
}

void PanelTest::showsEachKindOfContent_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("barArtist");
    // Three kinds of content for each of two clients make six rows. An advert has no artist, so
    // the full view shows an empty line where the bar shows its hint.
    for (const QString &client : {u"current"_s, u"older"_s}) {
        QTest::addRow("%s client, track", qPrintable(client))
            << client << u"track"_s << u"Harbour Lights"_s << u"The Quiet Rooms"_s << u"The Quiet Rooms"_s;
        QTest::addRow("%s client, episode", qPrintable(client))
            << client << u"episode"_s << u"Night Shift, Part Two"_s << u"The Late Hours"_s
            << u"The Late Hours"_s;
        QTest::addRow("%s client, advert", qPrintable(client))
            << client << u"ad"_s << u"Spotify"_s << QString() << u"Drag to move"_s;
    }
}

void PanelTest::showsEachKindOfContent()
{
    QFETCH(QString, client);
    QFETCH(QString, content);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, barArtist);
    // The title goes in as well because open() waits for it; without it, open() would wait for the
    // default track title while an episode or advert is playing.
    open({{u"client"_s, client}, {u"content"_s, content}, {u"title"_s, title}});
    QTRY_COMPARE_WITH_TIMEOUT(item(u"title"_s)->property("text").toString(), title, patience);
    QCOMPARE(item(u"artist"_s)->property("text").toString(), artist);
    QCOMPARE(m_player->error(), QString());

    // The same content is then looked at in the bar, which takes its texts from the same player.
    click(item(u"tinyButton"_s));
    QTRY_VERIFY(item(u"tinyArtist"_s));
    QCOMPARE(item(u"tinyTitle"_s)->property("text").toString(), title);
    QCOMPARE(item(u"tinyArtist"_s)->property("text").toString(), barArtist);
}

void PanelTest::artComesFromTheImageHost_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("shown");
    // The two rows share the expected picture. For the older client only the host of the address
    // changes; the path with the image's name is kept.
    QTest::newRow("current client") << u"current"_s << u"https://i.scdn.co/image/ab67616d0000b273aaaa"_s
                                    << u"https://i.scdn.co/image/ab67616d0000b273aaaa"_s;
    // That address answers 404; the image host has the same picture.
    QTest::newRow("older client") << u"older"_s << u"https://open.spotify.com/image/ab67616d0000b273aaaa"_s
                                  << u"https://i.scdn.co/image/ab67616d0000b273aaaa"_s;
}

void PanelTest::artComesFromTheImageHost()
{
    QFETCH(QString, client);
    QFETCH(QString, reported);
    QFETCH(QString, shown);
    // This replaces the empty artwork that open() sets by default.
    open({{u"client"_s, client}, {u"artUrl"_s, reported}});
    // The player already holds the corrected address, so the cover and any other reader of
    // artwork() get the same one.
    QCOMPARE(m_player->artwork(), shown);
    QCOMPARE(item(u"nowPlayingCover"_s)->property("url").toString(), shown);
}

void PanelTest::releasedVolumeEndsAtWhatSpotifyKept_data()
{
    QTest::addColumn<QVariantMap>("state");
    QTest::addColumn<double>("kept");
    QTest::newRow("current client") << QVariantMap{{u"client"_s, u"current"_s}} << 80.0;
    QTest::newRow("client that applies sets late")
        << QVariantMap{{u"client"_s, u"current"_s}, {u"setDelayMs"_s, 300}} << 80.0;
    // An older client takes the new volume and ignores it: the slider must not keep a lie.
    QTest::newRow("older client") << QVariantMap{{u"client"_s, u"older"_s}} << 37.0;
}

void PanelTest::releasedVolumeEndsAtWhatSpotifyKept()
{
    QFETCH(QVariantMap, state);
    QFETCH(double, kept);
    open(state);
    QQuickItem *volume = item(u"volumeSlider"_s);
    QQuickItem *view = item(u"quilloView"_s);
    volume->setProperty("pressed", true);
    volume->setProperty("value", 80.0);
    // The same made-up gesture as for the sent numbers, ending exactly at 80, so the command to
    // wait for is known.
    QVERIFY(QMetaObject::invokeMethod(volume, "moved"));
    volume->setProperty("pressed", false);
    QVERIFY(waitForCommand(u"Set Volume 0.8"_s));
    // Two polls after the command, whatever Spotify kept shows.
    QTest::qWait(3200);
    // The slider shows 80 right after the release anyway, so without the wait above this would
    // pass at once in the rows that keep 80. Only after the polls does it say what Spotify kept.
    QTRY_COMPARE_WITH_TIMEOUT(view->property("volume").toDouble(), kept, patience);
    QCOMPARE(m_player->volume(), kept);
    QCOMPARE(m_player->error(), QString());
}

// Paused and ignoring the seek, Spotify reports the same position as before: the player writes
// it again unchanged, and that write alone brings the slider back.
void PanelTest::ignoredSeekEndsAtThePositionSpotifyKept()
{
    open({{u"status"_s, u"Paused"_s}, {u"position"_s, qint64(83'000'000)}, {u"length"_s, qint64(345'000'000)},
        {u"ignored"_s, QStringList{u"SetPosition"_s, u"Seek"_s}}});
    // Both ways to seek are ignored by the fake, so the position stays at 83 s whichever the
    // player uses.
    QQuickItem *position = item(u"positionSlider"_s);
    QQuickItem *view = item(u"quilloView"_s);
    position->setProperty("pressed", true);
    position->setProperty("value", 200.0);
    QVERIFY(QMetaObject::invokeMethod(position, "moved"));
    // The slider has really gone to 200 first; otherwise finding it at 83 below would prove
    // nothing.
    QCOMPARE(view->property("seek").toDouble(), 200.0);
    position->setProperty("pressed", false);
    QVERIFY(waitForCommand(u"SetPosition "_s + trackPath + u" 200000000"_s));
    QTRY_COMPARE_WITH_TIMEOUT(view->property("seek").toDouble(), 83.0, patience);
    QCOMPARE(position->property("value").toDouble(), 83.0);
    // 83 s is 1:23. View, slider, label and player must all agree again.
    QCOMPARE(item(u"elapsedLabel"_s)->property("text").toString(), u"1:23"_s);
    QCOMPARE(m_player->position(), 83.0);
}

void PanelTest::newTrackShowsItsPositionAgainstItsOwnDuration_data()
{
    QTest::addColumn<QStringList>("announce");
    // One reading brings the new song's length and its position together.
    QTest::newRow("client that announces nothing") << QStringList();
    // The announcement brings the length at once, the reading right after it the position.
    QTest::newRow("client that announces the song") << QStringList{u"Metadata"_s, u"PlaybackStatus"_s};
}

// A new song's position beyond the old song's end must neither stop at that end nor come back
// as a seek, whether its length comes with it or a moment before.
void PanelTest::newTrackShowsItsPositionAgainstItsOwnDuration()
{
    QFETCH(QStringList, announce);
    // The old song is 100 s long and the new position is 200 s: a view that still used the old
    // length would stop the slider at 100.
    open({{u"status"_s, u"Paused"_s}, {u"position"_s, qint64(50'000'000)}, {u"length"_s, qint64(100'000'000)},
        {u"announce"_s, announce}});
    QQuickItem *position = item(u"positionSlider"_s);
    QQuickItem *view = item(u"quilloView"_s);
    QVERIFY(m_spotify->configure({{u"position"_s, qint64(200'000'000)}, {u"length"_s, qint64(345'000'000)}}));
    // The wait is for whatever arrives last. Without an announcement, length and position come
    // together, so the duration will do; with one, the length comes first and only the elapsed
    // time shows that the position has followed.
    if (announce.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(item(u"durationLabel"_s)->property("text").toString(), u"5:45"_s, patience);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(item(u"elapsedLabel"_s)->property("text").toString(), u"3:20"_s, patience);
        QCOMPARE(item(u"durationLabel"_s)->property("text").toString(), u"5:45"_s);
    }
    QCOMPARE(view->property("seek").toDouble(), 200.0);
    QCOMPARE(position->property("value").toDouble(), 200.0);
    QCOMPARE(item(u"elapsedLabel"_s)->property("text").toString(), u"3:20"_s);
    QTest::qWait(300);
    // A slider whose value or range changes on its own must not be taken for a user's gesture: no
    // seek may be sent for the new song.
    QCOMPARE(m_spotify->commands(), QStringList());
    QCOMPARE(position->property("value").toDouble(), 200.0);
}

// Creates the application object that windows and input need. The include below it brings in the
// moc output, needed because the class with Q_OBJECT is declared in a source file.
QTEST_MAIN(PanelTest)
#include "tst_panel.moc"
