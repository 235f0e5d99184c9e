#include "FakeSpotify.h"
#include "UrlRecorder.h"
#include "playback/Player.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

// Player against the fake Spotify on the test's private session bus.
class PlayerTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void restsWhileSpotifyIsAbsent();
    void followsSpotifyAppearingAndQuitting();
    void publishesWhatSpotifyReports_data();
    void publishesWhatSpotifyReports();
    void notifiesEveryWriteEvenWhenUnchanged();
    void sendsEachCommandThenRefreshes_data();
    void sendsEachCommandThenRefreshes();
    void viewsCommandsSendTheirTexts_data();
    void viewsCommandsSendTheirTexts();
    void runsCommandsInTheOrderSent();
    void refusesLinksThatAreNotTracks_data();
    void refusesLinksThatAreNotTracks();
    void leavesTextsItCannotRunAlone();
    void showsThePermissionTextWhenRefused();
    void outlastsASpotifyThatNeverAnswers();
    void offersOnlyTheSwitchesSpotifyHas();
    void playingASongWithoutSpotifyStartsSpotifyAtIt();
    void playingASongAsSpotifyQuitsStartsSpotifyAtIt();
    void goesAwayWithoutWaitingForSpotify();
    void goesAwayWithRunsQueuedAndInFlight_data();
    void goesAwayWithRunsQueuedAndInFlight();
    void followsANewOwnerThatTakesTheNameMidCall();
    void recoversFromSpotifyKilledDuringACommand();
    void pollsOnceAfterTheProgramStoodStill();

private:
    // Starts the fake with state and a Player, and waits for the first answer.
    bool connect(const QVariantMap &state = {});

    std::unique_ptr<FakeSpotify> m_spotify;
    std::unique_ptr<Player> m_player;
};

namespace {

const QString idleTitle = u"Your music, within reach"_s;
const QString idleArtist = u"Open Spotify to start listening"_s;
const QString permission
    = u"The session bus does not let Quillo control Spotify. Check Quillo's sandbox permissions."_s;
const QString trackPath = u"/com/spotify/track/7wMq9yYmCbNGoCXtLOzmJn"_s;
constexpr int patience = 15'000; // ms; far above any wait the player should need

} // namespace

bool PlayerTest::connect(const QVariantMap &state)
{
    m_spotify = std::make_unique<FakeSpotify>();
    if (!m_spotify->start(state))
        return false;
    m_player = std::make_unique<Player>();
    return QTest::qWaitFor([this] { return m_player->available(); }, patience);
}

void PlayerTest::cleanup()
{
    // The fake goes first: its end answers any call still waiting, so no script thread lingers.
    m_spotify.reset();
    m_player.reset();
}

void PlayerTest::restsWhileSpotifyIsAbsent()
{
    m_player = std::make_unique<Player>();
    QCOMPARE(m_player->title(), idleTitle);
    QCOMPARE(m_player->artist(), idleArtist);
    QCOMPARE(m_player->artwork(), QString());
    QCOMPARE(m_player->playing(), false);
    QCOMPARE(m_player->position(), 0.0);
    QCOMPARE(m_player->duration(), 1.0);
    QCOMPARE(m_player->volume(), 50.0);
    QCOMPARE(m_player->error(), QString());
    QCOMPARE(m_player->available(), false);

    // Each tick writes the resting values again, but never the volume or the error.
    m_player->setError(u"Earlier trouble"_s);
    QSignalSpy titles(m_player.get(), &Player::titleChanged);
    QSignalSpy availability(m_player.get(), &Player::availableChanged);
    QSignalSpy volumes(m_player.get(), &Player::volumeChanged);
    QSignalSpy errors(m_player.get(), &Player::errorChanged);
    QTRY_VERIFY_WITH_TIMEOUT(titles.size() >= 2, patience);
    QVERIFY(availability.size() >= 2);
    QCOMPARE(volumes.size(), 0);
    QCOMPARE(errors.size(), 0);
    QCOMPARE(m_player->error(), u"Earlier trouble"_s);
}

void PlayerTest::followsSpotifyAppearingAndQuitting()
{
    m_player = std::make_unique<Player>();
    QCOMPARE(m_player->available(), false);

    m_spotify = std::make_unique<FakeSpotify>();
    QVERIFY(m_spotify->start({{u"volume"_s, 0.64}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_player->available(), patience);
    QCOMPARE(m_player->title(), u"Harbour Lights"_s);
    QCOMPARE(m_player->volume(), 64.0);

    // A failure, then Spotify quits: the resting texts return, the volume and the failure stay.
    QVERIFY(m_spotify->configure({{u"mode"_s, u"deny"_s}}));
    QTRY_COMPARE_WITH_TIMEOUT(m_player->error(), permission, patience);
    QVERIFY(m_spotify->quit());
    QTRY_COMPARE_WITH_TIMEOUT(m_player->title(), idleTitle, patience);
    QCOMPARE(m_player->artist(), idleArtist);
    QCOMPARE(m_player->artwork(), QString());
    QCOMPARE(m_player->playing(), false);
    QCOMPARE(m_player->position(), 0.0);
    QCOMPARE(m_player->duration(), 1.0);
    QCOMPARE(m_player->available(), false);
    QCOMPARE(m_player->volume(), 64.0);
    QCOMPARE(m_player->error(), permission);

    // It comes back: the next answer clears the failure.
    QVERIFY(m_spotify->start());
    QTRY_VERIFY_WITH_TIMEOUT(m_player->available(), patience);
    QCOMPARE(m_player->error(), QString());
}

void PlayerTest::publishesWhatSpotifyReports_data()
{
    QTest::addColumn<QVariantMap>("state");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("artwork");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("volume");

    const QString art = u"https://i.scdn.co/image/ab67616d0000b273aaaa"_s;
    QTest::newRow("playing") << QVariantMap() << u"Harbour Lights"_s << u"The Quiet Rooms"_s << art << true
                             << 12.5 << 330.0 << 37.0;
    QTest::newRow("paused") << QVariantMap{{u"status"_s, u"Paused"_s}} << u"Harbour Lights"_s
                            << u"The Quiet Rooms"_s << art << false << 12.5 << 330.0 << 37.0;
    QTest::newRow("stopped") << QVariantMap{{u"status"_s, u"Stopped"_s}, {u"volume"_s, 0.8}}
                             << u"Ready when you are"_s << QString() << QString() << false << 0.0 << 1.0
                             << 80.0;
    QTest::newRow("length as uint64")
        << QVariantMap{{u"lengthType"_s, u"uint64"_s}, {u"length"_s, 225'000'000}} << u"Harbour Lights"_s
        << u"The Quiet Rooms"_s << art << true << 12.5 << 225.0 << 37.0;
    QTest::newRow("track id as a string")
        << QVariantMap{{u"trackIdType"_s, u"string"_s}} << u"Harbour Lights"_s << u"The Quiet Rooms"_s << art
        << true << 12.5 << 330.0 << 37.0;
    QTest::newRow("several artists") << QVariantMap{{u"artists"_s, QStringList{u"Ana"_s, u"Bo"_s}},
        {u"title"_s, u"Duet"_s}} << u"Duet"_s
                                     << u"Ana, Bo"_s << art << true << 12.5 << 330.0 << 37.0;
    QTest::newRow("just started, no metadata")
        << QVariantMap{{u"missing"_s,
                           QStringList{u"xesam:title"_s, u"xesam:artist"_s, u"mpris:artUrl"_s,
                               u"mpris:length"_s, u"mpris:trackid"_s}},
               {u"status"_s, u"Paused"_s}, {u"position"_s, 0}}
        << u"Ready when you are"_s << QString() << QString() << false << 0.0 << 1.0 << 37.0;
    QTest::newRow("no volume or position")
        << QVariantMap{{u"missing"_s, QStringList{u"Volume"_s, u"Position"_s}}} << u"Harbour Lights"_s
        << u"The Quiet Rooms"_s << art << true << 0.0 << 330.0 << 50.0;
    QTest::newRow("short track") << QVariantMap{{u"length"_s, 250'000}} << u"Harbour Lights"_s
                                 << u"The Quiet Rooms"_s << art << true << 12.5 << 1.0 << 37.0;
    QTest::newRow("track id an object path")
        << QVariantMap{{u"trackIdType"_s, u"path"_s}} << u"Harbour Lights"_s << u"The Quiet Rooms"_s << art
        << true << 12.5 << 330.0 << 37.0;
    QTest::newRow("position as int32") << QVariantMap{{u"positionType"_s, u"int32"_s}} << u"Harbour Lights"_s
                                       << u"The Quiet Rooms"_s << art << true << 12.5 << 330.0 << 37.0;
    QTest::newRow("no shuffle or repeat")
        << QVariantMap{{u"missing"_s, QStringList{u"Shuffle"_s, u"LoopStatus"_s}}} << u"Harbour Lights"_s
        << u"The Quiet Rooms"_s << art << true << 12.5 << 330.0 << 37.0;
    for (const QString &client : {u"current"_s, u"older"_s}) {
        const QVariantMap on{{u"client"_s, client}};
        auto with = [on](const QString &key, const QVariant &value) {
            QVariantMap map = on;
            map.insert(key, value);
            return map;
        };
        // Older clients name the art on open.spotify.com, where it is not: the image host has it.
        QTest::addRow("%s client, track", qPrintable(client))
            << on << u"Harbour Lights"_s << u"The Quiet Rooms"_s << art << true << 12.5 << 330.0 << 37.0;
        QTest::addRow("%s client, episode", qPrintable(client))
            << with(u"content"_s, u"episode"_s) << u"Night Shift, Part Two"_s << u"The Late Hours"_s << art
            << true << 12.5 << 2400.0 << 37.0;
        QTest::addRow("%s client, advert", qPrintable(client))
            << with(u"content"_s, u"ad"_s) << u"Spotify"_s << QString() << QString() << true << 12.5 << 30.0
            << 37.0;
    }
}

void PlayerTest::publishesWhatSpotifyReports()
{
    QFETCH(QVariantMap, state);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, artwork);
    QFETCH(bool, playing);
    QFETCH(double, position);
    QFETCH(double, duration);
    QFETCH(double, volume);
    QVERIFY(connect(state));
    QCOMPARE(m_player->error(), QString());
    QCOMPARE(m_player->title(), title);
    QCOMPARE(m_player->artist(), artist);
    QCOMPARE(m_player->artwork(), artwork);
    QCOMPARE(m_player->playing(), playing);
    QCOMPARE(m_player->position(), position);
    QCOMPARE(m_player->duration(), duration);
    QCOMPARE(m_player->volume(), volume);
}

void PlayerTest::notifiesEveryWriteEvenWhenUnchanged()
{
    QVERIFY(connect());
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject &meta = Player::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        spies.push_back(std::make_unique<QSignalSpy>(m_player.get(), meta.property(i).notifySignal()));
    QCOMPARE(spies.size(), size_t(11)); // the nine of the status, and the two switches Spotify offers

    // Two answers with the same values: every property is written, and notifies, both times.
    QSignalSpy lastWrite(m_player.get(), &Player::volumeChanged);
    m_player->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(lastWrite.size() >= 1, patience);
    m_player->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(lastWrite.size() >= 2, patience);
    for (int i = 0; i < int(spies.size()); ++i)
        QVERIFY2(spies.at(i)->size() >= 2, meta.property(meta.propertyOffset() + i).name());
}

void PlayerTest::sendsEachCommandThenRefreshes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<QVariantMap>("state");
    QTest::addColumn<QStringList>("seen");

    const QVariantMap plain;
    QTest::newRow("play/pause") << u"command"_s << u"playpause"_s << 0.0 << plain
                                << QStringList{u"PlayPause"_s};
    QTest::newRow("previous") << u"command"_s << u"previous track"_s << 0.0 << plain
                              << QStringList{u"Previous"_s};
    QTest::newRow("next") << u"command"_s << u"next track"_s << 0.0 << plain << QStringList{u"Next"_s};
    QTest::newRow("shuffle on") << u"command"_s << u"set shuffling to not shuffling"_s << 0.0
                                << QVariantMap{{u"shuffle"_s, false}}
                                << QStringList{u"Get Shuffle"_s, u"Set Shuffle true"_s};
    QTest::newRow("shuffle off") << u"command"_s << u"set shuffling to not shuffling"_s << 0.0
                                 << QVariantMap{{u"shuffle"_s, true}}
                                 << QStringList{u"Get Shuffle"_s, u"Set Shuffle false"_s};
    QTest::newRow("repeat from none")
        << u"command"_s << u"set repeating to not repeating"_s << 0.0 << QVariantMap{{u"loop"_s, u"None"_s}}
        << QStringList{u"Get LoopStatus"_s, u"Set LoopStatus Playlist"_s};
    QTest::newRow("repeat from playlist") << u"command"_s << u"set repeating to not repeating"_s << 0.0
                                          << QVariantMap{{u"loop"_s, u"Playlist"_s}}
                                          << QStringList{u"Get LoopStatus"_s, u"Set LoopStatus None"_s};
    QTest::newRow("repeat from track")
        << u"command"_s << u"set repeating to not repeating"_s << 0.0 << QVariantMap{{u"loop"_s, u"Track"_s}}
        << QStringList{u"Get LoopStatus"_s, u"Set LoopStatus None"_s};
    QTest::newRow("volume 80.9") << u"volume"_s << QString() << 80.9 << plain
                                 << QStringList{u"Set Volume 0.8"_s};
    QTest::newRow("volume 100") << u"volume"_s << QString() << 100.0 << plain
                                << QStringList{u"Set Volume 1"_s};
    QTest::newRow("volume 0.4") << u"volume"_s << QString() << 0.4 << plain << QStringList{u"Set Volume 0"_s};
    QTest::newRow("position, track id a path")
        << u"position"_s << QString() << 83.0 << plain
        << QStringList{u"Get Metadata"_s, u"SetPosition "_s + trackPath + u" 83000000"_s};
    QTest::newRow("position, track id a path as text")
        << u"position"_s << QString() << 83.25 << QVariantMap{{u"trackIdType"_s, u"string"_s}}
        << QStringList{u"Get Metadata"_s, u"SetPosition "_s + trackPath + u" 83250000"_s};
    QTest::newRow("position 0") << u"position"_s << QString() << 0.0 << plain
                                << QStringList{u"Get Metadata"_s, u"SetPosition "_s + trackPath + u" 0"_s};
    QTest::newRow("position, old track id")
        << u"position"_s << QString() << 83.0
        << QVariantMap{{u"trackIdType"_s, u"string"_s},
               {u"trackId"_s, u"spotify:track:7wMq9yYmCbNGoCXtLOzmJn"_s}, {u"position"_s, 12'500'000}}
        << QStringList{u"Get Metadata"_s, u"Get Position"_s, u"Seek 70500000"_s};
    QTest::newRow("position backwards, no track id")
        << u"position"_s << QString() << 2.0
        << QVariantMap{{u"missing"_s, QStringList{u"mpris:trackid"_s}}, {u"position"_s, 12'500'000}}
        << QStringList{u"Get Metadata"_s, u"Get Position"_s, u"Seek -10500000"_s};
    QTest::newRow("play a track") << u"uri"_s << u"spotify:track:abc123"_s << 0.0 << plain
                                  << QStringList{u"OpenUri spotify:track:abc123"_s};
    // An older client takes these too, whether or not it then acts on them.
    const QVariantMap older{{u"client"_s, u"older"_s}};
    QTest::newRow("older client, volume")
        << u"volume"_s << QString() << 80.9 << older << QStringList{u"Set Volume 0.8"_s};
    QTest::newRow("older client, position")
        << u"position"_s << QString() << 83.0 << older
        << QStringList{u"Get Metadata"_s, u"Get Position"_s, u"Seek 70500000"_s};
    QTest::newRow("older client, play a track") << u"uri"_s << u"spotify:track:abc123"_s << 0.0 << older
                                                << QStringList{u"OpenUri spotify:track:abc123"_s};
    // A client that takes OpenUri and does nothing: no failure to show, the next poll tells.
    QTest::newRow("client ignoring OpenUri") << u"uri"_s << u"spotify:track:abc123"_s << 0.0
                                             << QVariantMap{{u"ignored"_s, QStringList{u"OpenUri"_s}}}
                                             << QStringList{u"OpenUri spotify:track:abc123"_s};
    QTest::newRow("older client, shuffle") << u"command"_s << u"set shuffling to not shuffling"_s << 0.0
                                           << older << QStringList{u"Get Shuffle"_s, u"Set Shuffle true"_s};
}

void PlayerTest::sendsEachCommandThenRefreshes()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(QVariantMap, state);
    QFETCH(QStringList, seen);
    QVERIFY(connect(state));
    // With polling held, the status query that follows can only come from the command.
    auto *polling = m_player->findChild<QTimer *>();
    QVERIFY(polling);
    polling->stop();
    QTest::qWait(100); // a query a last tick started may still be on its way
    m_spotify->clearCalls();

    if (kind == u"command"_s)
        m_player->command(text);
    else if (kind == u"volume"_s)
        m_player->command(m_player->volumeCommand(value));
    else if (kind == u"position"_s)
        m_player->command(m_player->positionCommand(value));
    else
        m_player->playURI(text);

    QTRY_COMPARE_WITH_TIMEOUT(m_spotify->commands(), seen, patience);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_spotify->calls(), seen + QStringList{u"GetAll org.mpris.MediaPlayer2.Player"_s}, patience);
    QCOMPARE(m_player->error(), QString());
}

void PlayerTest::viewsCommandsSendTheirTexts_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariant>("argument"); // none for the commands without one
    QTest::addColumn<QVariantMap>("state");
    QTest::addColumn<QStringList>("seen");

    const QVariantMap plain;
    QTest::newRow("play/pause") << "playPause"_ba << QVariant() << plain << QStringList{u"PlayPause"_s};
    QTest::newRow("previous") << "previous"_ba << QVariant() << plain << QStringList{u"Previous"_s};
    QTest::newRow("next") << "next"_ba << QVariant() << plain << QStringList{u"Next"_s};
    QTest::newRow("shuffle") << "toggleShuffle"_ba << QVariant() << QVariantMap{{u"shuffle"_s, false}}
                             << QStringList{u"Get Shuffle"_s, u"Set Shuffle true"_s};
    QTest::newRow("repeat") << "toggleRepeat"_ba << QVariant() << QVariantMap{{u"loop"_s, u"Playlist"_s}}
                            << QStringList{u"Get LoopStatus"_s, u"Set LoopStatus None"_s};
    QTest::newRow("volume") << "setVolume"_ba << QVariant(80.9) << plain << QStringList{u"Set Volume 0.8"_s};
    QTest::newRow("seek") << "seek"_ba << QVariant(83.25) << plain
                          << QStringList{u"Get Metadata"_s, u"SetPosition "_s + trackPath + u" 83250000"_s};
}

// Called by name, as the views call them.
void PlayerTest::viewsCommandsSendTheirTexts()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariant, argument);
    QFETCH(QVariantMap, state);
    QFETCH(QStringList, seen);
    QVERIFY(connect(state));
    m_player->findChild<QTimer *>()->stop();
    QTest::qWait(100); // a query a last tick started may still be on its way
    m_spotify->clearCalls();

    if (argument.isValid())
        QVERIFY(QMetaObject::invokeMethod(
            m_player.get(), method.constData(), Q_ARG(double, argument.toDouble())));
    else
        QVERIFY(QMetaObject::invokeMethod(m_player.get(), method.constData()));

    QTRY_COMPARE_WITH_TIMEOUT(m_spotify->commands(), seen, patience);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_spotify->calls(), seen + QStringList{u"GetAll org.mpris.MediaPlayer2.Player"_s}, patience);
    QCOMPARE(m_player->error(), QString());
}

void PlayerTest::runsCommandsInTheOrderSent()
{
    QVERIFY(connect());
    QVERIFY(m_player->playing());
    m_spotify->clearCalls();
    m_player->command(u"playpause"_s);
    m_player->command(u"playpause"_s);
    m_player->command(m_player->volumeCommand(55));
    m_player->playURI(u"spotify:track:first"_s);
    m_player->command(u"next track"_s);
    QTRY_COMPARE_WITH_TIMEOUT(m_spotify->commands(),
        (QStringList{u"PlayPause"_s, u"PlayPause"_s, u"Set Volume 0.55"_s, u"OpenUri spotify:track:first"_s,
            u"Next"_s}),
        patience);
    // Spotify's own answer brings the new state; the commands wrote nothing ahead of it.
    QTRY_COMPARE_WITH_TIMEOUT(m_player->volume(), 55.0, patience);
    QVERIFY(m_player->playing());
}

void PlayerTest::refusesLinksThatAreNotTracks_data()
{
    QTest::addColumn<QString>("uri");
    QTest::newRow("album") << u"spotify:album:abc123"_s;
    QTest::newRow("nothing after the prefix") << u"spotify:track:"_s;
    QTest::newRow("hyphen") << u"spotify:track:abc-def"_s;
    QTest::newRow("quote") << u"spotify:track:abc\" to quit"_s;
}

void PlayerTest::refusesLinksThatAreNotTracks()
{
    QFETCH(QString, uri);
    QVERIFY(connect());
    m_spotify->clearCalls();
    m_player->playURI(uri);
    QCOMPARE(m_player->error(), u"That is not a Spotify track link."_s);
    m_player->command(u"next track"_s); // anything sent before it would show up first
    QTRY_VERIFY_WITH_TIMEOUT(!m_spotify->commands().isEmpty(), patience);
    QCOMPARE(m_spotify->commands(), QStringList{u"Next"_s});
}

void PlayerTest::leavesTextsItCannotRunAlone()
{
    QVERIFY(connect());
    m_spotify->clearCalls();
    int completions = 0;
    bool neither = false;
    m_player->script(u"tell application \"Spotify\" to quit"_s).then([&](ScriptOutcome outcome) {
        ++completions;
        neither = !outcome.reply && !outcome.failure;
    });
    QTRY_COMPARE(completions, 1);
    QVERIFY(neither);

    // A command that cannot be made still refreshes, and is no failure.
    m_player->command(u"quit"_s);
    m_player->command(u"next track"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!m_spotify->commands().isEmpty(), patience);
    QCOMPARE(m_spotify->commands(), QStringList{u"Next"_s});
    QCOMPARE(completions, 1);
    QCOMPARE(m_player->error(), QString());
}

void PlayerTest::showsThePermissionTextWhenRefused()
{
    QVERIFY(connect());
    QVERIFY(m_spotify->configure({{u"mode"_s, u"deny"_s}}));
    QTRY_COMPARE_WITH_TIMEOUT(m_player->error(), permission, patience);
    QCOMPARE(m_player->available(), false);
    // The last track stays on screen.
    QCOMPARE(m_player->title(), u"Harbour Lights"_s);
    QCOMPARE(m_player->playing(), true);
    QCOMPARE(m_player->volume(), 37.0);

    // A refused command says the same, and is still followed by a status query.
    m_spotify->clearCalls();
    m_player->setError(QString());
    m_player->command(u"next track"_s);
    QTRY_VERIFY_WITH_TIMEOUT(m_spotify->calls().contains(u"Next"_s), patience);
    QTRY_COMPARE_WITH_TIMEOUT(m_player->error(), permission, patience);
    QTRY_VERIFY_WITH_TIMEOUT(m_spotify->calls().constLast().startsWith(u"GetAll"_s), patience);

    QVERIFY(m_spotify->configure({{u"mode"_s, u"normal"_s}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_player->available(), patience);
    QCOMPARE(m_player->error(), QString());
}

void PlayerTest::outlastsASpotifyThatNeverAnswers()
{
    QVERIFY(connect());
    QVERIFY(m_spotify->configure({{u"mode"_s, u"stall"_s}}));
    m_spotify->clearCalls();
    QTRY_COMPARE_WITH_TIMEOUT(m_spotify->statusQueries(), 1, patience); // this one gets no answer
    QElapsedTimer stalled;
    stalled.start();

    // What the bus says about a call that gets no answer.
    QDBusMessage probe = QDBusMessage::createMethodCall(u"org.mpris.MediaPlayer2.spotify"_s,
        u"/org/mpris/MediaPlayer2"_s, u"org.mpris.MediaPlayer2"_s, u"Raise"_s);
    const QDBusMessage unanswered = QDBusConnection::sessionBus().call(probe, QDBus::Block, 200);
    QCOMPARE(unanswered.type(), QDBusMessage::ErrorMessage);

    // The GUI thread keeps running while the query waits.
    int beats = 0;
    QTimer heart;
    QObject::connect(&heart, &QTimer::timeout, [&] { ++beats; });
    heart.start(50);

    // Ticks and refreshes while the query waits are dropped, not queued behind it.
    for (int i = 0; i < 6; ++i) {
        m_player->refresh();
        QTest::qWait(500);
    }
    QCOMPARE(m_spotify->statusQueries(), 1);
    QVERIFY(m_player->available());
    QVERIFY(m_spotify->configure({{u"mode"_s, u"normal"_s}}));

    // The waiting query ends with a line that fits, not the bus's long sentence; the last track stays.
    QTRY_VERIFY_WITH_TIMEOUT(!m_player->available(), patience);
    const qint64 waited = stalled.elapsed();
    QVERIFY2(unanswered.errorMessage().size() > 100, qPrintable(unanswered.errorMessage()));
    QCOMPARE(m_player->error(), u"Spotify did not respond."_s);
    QCOMPARE(m_player->title(), u"Harbour Lights"_s);
    QVERIFY2(waited >= 3'000 && waited <= 12'000, qPrintable(QString::number(waited)));
    QVERIFY2(beats >= 20, qPrintable(QString::number(beats)));

    // Polling goes on at its own pace, and the next answer clears the failure.
    QTRY_VERIFY_WITH_TIMEOUT(m_player->available(), patience);
    QCOMPARE(m_player->error(), QString());
    QVERIFY2(m_spotify->statusQueries() <= 3, qPrintable(m_spotify->calls().join(u", ")));
}

void PlayerTest::offersOnlyTheSwitchesSpotifyHas()
{
    QVERIFY(connect({{u"missing"_s, QStringList{u"Shuffle"_s}}}));
    QVERIFY(!m_player->offersShuffle());
    QVERIFY(m_player->offersRepeat());

    QVERIFY(m_spotify->configure({{u"missing"_s, QStringList{u"LoopStatus"_s}}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_player->offersShuffle(), patience);
    QVERIFY(!m_player->offersRepeat());
    QCOMPARE(m_player->error(), QString());

    // Stopped, Spotify still says which switches it has.
    QVERIFY(m_spotify->configure({{u"missing"_s, QStringList{u"Shuffle"_s}}, {u"status"_s, u"Stopped"_s}}));
    QTRY_VERIFY_WITH_TIMEOUT(!m_player->offersShuffle(), patience);
    QVERIFY(m_player->offersRepeat());
}

void PlayerTest::playingASongWithoutSpotifyStartsSpotifyAtIt()
{
    UrlRecorder links({u"spotify"_s});
    m_player = std::make_unique<Player>();
    QVERIFY(!m_player->available());
    m_player->playURI(u"spotify:track:abc123"_s);
    QCOMPARE(links.opened, QStringList{u"spotify:track:abc123"_s});
    QTest::qWait(300);
    QCOMPARE(m_player->error(), QString());

    // A link that is no track still says so, and opens nothing.
    m_player->playURI(u"spotify:album:abc123"_s);
    QCOMPARE(m_player->error(), u"That is not a Spotify track link."_s);
    QCOMPARE(links.opened.size(), 1);
}

// The player still thinks Spotify runs when the song is sent, but Spotify is gone when the
// command reaches the bus: the desktop starts Spotify at the song, and no failure shows for it.
void PlayerTest::playingASongAsSpotifyQuitsStartsSpotifyAtIt()
{
    UrlRecorder links({u"spotify"_s});
    QVERIFY(connect());
    m_player->findChild<QTimer *>()->stop();
    QTest::qWait(100); // a query a last tick started may still be on its way
    QVERIFY(m_spotify->configure({{u"mode"_s, u"stall"_s}}));
    m_player->command(u"next track"_s);
    QTRY_VERIFY_WITH_TIMEOUT(m_spotify->calls().contains(u"Next"_s), patience);
    m_player->playURI(u"spotify:track:abc123"_s); // waits behind the stalled command
    QVERIFY(links.opened.isEmpty());

    QVERIFY(m_spotify->kill());
    QTRY_COMPARE_WITH_TIMEOUT(links.opened, QStringList{u"spotify:track:abc123"_s}, patience);
    // The refresh after it finds Spotify gone.
    QTRY_VERIFY_WITH_TIMEOUT(!m_player->available(), patience);
    QCOMPARE(m_player->title(), idleTitle);
}

void PlayerTest::goesAwayWithoutWaitingForSpotify()
{
    QVERIFY(connect());
    QVERIFY(m_spotify->configure({{u"mode"_s, u"stall"_s}}));
    m_player->command(u"playpause"_s);
    QTRY_VERIFY_WITH_TIMEOUT(m_spotify->calls().contains(u"PlayPause"_s), patience);

    QElapsedTimer clock;
    clock.start();
    m_player.reset();
    QVERIFY2(clock.elapsed() < 2'500, qPrintable(QString::number(clock.elapsed())));

    // Spotify goes too: the waiting call fails, and the command learns its run was dropped.
    m_spotify.reset();
    QTest::qWait(300);
}

void PlayerTest::goesAwayWithRunsQueuedAndInFlight_data()
{
    QTest::addColumn<bool>("commandFirst");
    QTest::newRow("status query in progress, commands queued") << false;
    QTest::newRow("command in progress, status query and commands queued") << true;
}

// The player goes while one run waits on a silent Spotify and others wait behind it. The queued
// runs are dropped with it, and the one in progress, ending later, touches nothing of the player
// (the sanitizer build checks that too, and that nothing of the waiting flows is left behind).
void PlayerTest::goesAwayWithRunsQueuedAndInFlight()
{
    QFETCH(bool, commandFirst);
    QVERIFY(connect());
    m_player->findChild<QTimer *>()->stop();
    QTest::qWait(100); // a query a last tick started may still be on its way
    QVERIFY(m_spotify->configure({{u"mode"_s, u"stall"_s}}));
    m_spotify->clearCalls();

    if (commandFirst) {
        m_player->command(u"playpause"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_spotify->calls().contains(u"PlayPause"_s), patience);
        m_player->refresh();
    } else {
        m_player->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(m_spotify->statusQueries(), 1, patience);
    }
    m_player->command(u"next track"_s);
    m_player->setVolume(20);
    m_player->playURI(u"spotify:track:abc123"_s);
    QTest::qWait(200);
    m_player.reset();

    // A new Spotify takes the name, then the old one goes and its waiting call fails: nothing the
    // gone player asked for, nor a refresh after the call that failed, reaches the new one.
    FakeSpotify restarted;
    QVERIFY(restarted.replace());
    m_spotify.reset();
    QTest::qWait(500);
    QCOMPARE(restarted.calls(), QStringList());

    // A new player on the same thread of events is served as usual.
    m_player = std::make_unique<Player>();
    QTRY_VERIFY_WITH_TIMEOUT(m_player->available(), patience);
    m_player->command(u"next track"_s);
    QTRY_COMPARE_WITH_TIMEOUT(restarted.commands(), QStringList{u"Next"_s}, patience);
}

// A restarted Spotify takes the name while the old one still hangs on a status query: the query
// ends with its time-out, and polling goes on with the new owner.
void PlayerTest::followsANewOwnerThatTakesTheNameMidCall()
{
    QVERIFY(connect());
    QVERIFY(m_spotify->configure({{u"mode"_s, u"stall"_s}}));
    m_spotify->clearCalls();
    QTRY_COMPARE_WITH_TIMEOUT(m_spotify->statusQueries(), 1, patience); // never answered

    FakeSpotify restarted;
    QVERIFY(restarted.replace({{u"title"_s, u"Second Start"_s}, {u"artists"_s, QStringList{u"Nia"_s}}}));
    QTRY_COMPARE_WITH_TIMEOUT(m_player->title(), u"Second Start"_s, patience);
    QVERIFY(m_player->available());
    QCOMPARE(m_player->artist(), u"Nia"_s);
    QTRY_COMPARE_WITH_TIMEOUT(m_player->error(), QString(), patience);
    // Not stuck: the new owner keeps being asked, and commands reach it.
    QTRY_VERIFY_WITH_TIMEOUT(restarted.statusQueries() >= 2, patience);
    m_player->command(u"next track"_s);
    QTRY_VERIFY_WITH_TIMEOUT(restarted.commands().contains(u"Next"_s), patience);
    m_spotify.reset(); // the old owner, still hanging
    QVERIFY(restarted.quit());
    QTRY_VERIFY_WITH_TIMEOUT(!m_player->available(), patience);
}

// Spotify crashes while a command waits for it, with a status query queued behind: both end at
// once, the panel rests, and a new Spotify is followed again.
void PlayerTest::recoversFromSpotifyKilledDuringACommand()
{
    QVERIFY(connect());
    QVERIFY(m_spotify->configure({{u"mode"_s, u"stall"_s}}));
    m_player->command(u"playpause"_s);
    QTRY_VERIFY_WITH_TIMEOUT(m_spotify->calls().contains(u"PlayPause"_s), patience);
    QTest::qWait(1600); // a poll tick queues its status query behind the command
    QVERIFY(m_spotify->kill());
    QTRY_VERIFY_WITH_TIMEOUT(!m_player->available(), patience);
    QCOMPARE(m_player->title(), idleTitle);

    m_spotify = std::make_unique<FakeSpotify>();
    QVERIFY(m_spotify->start({{u"title"_s, u"After The Crash"_s}}));
    QTRY_COMPARE_WITH_TIMEOUT(m_player->title(), u"After The Crash"_s, patience);
    QVERIFY(m_player->available());
    QCOMPARE(m_player->error(), QString());
    m_player->command(u"playpause"_s);
    QTRY_VERIFY_WITH_TIMEOUT(m_spotify->commands().contains(u"PlayPause"_s), patience);
}

// After a suspend (or any long stall of the program) the poll timer fires once, not once for every
// interval it missed.
void PlayerTest::pollsOnceAfterTheProgramStoodStill()
{
    QVERIFY(connect());
    QTest::qWait(200);
    m_spotify->clearCalls();
    QThread::sleep(6); // four poll intervals with no event loop
    QTest::qWait(1000);
    const int polls = m_spotify->statusQueries();
    QVERIFY2(polls >= 1 && polls <= 2, qPrintable(m_spotify->calls().join(u", ")));
    QTRY_VERIFY_WITH_TIMEOUT(m_spotify->statusQueries() > polls, patience);
}

QTEST_GUILESS_MAIN(PlayerTest)
#include "tst_player.moc"
