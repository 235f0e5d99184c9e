#include "FakeSpotify.h"
#include "UrlRecorder.h"
#include "playback/Player.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMetaProperty>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <limits>
#include <map>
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
    void aRepeatedReadingNotifiesOnlyThatItWasRead();
    void aChangeNotifiesItsValueAlone_data();
    void aChangeNotifiesItsValueAlone();
    void showsWhatSpotifyAnnouncesAtOnce_data();
    void showsWhatSpotifyAnnouncesAtOnce();
    void pollsAClientThatAnnouncesNothing();
    void takesAnnouncementsOnlyFromTheOwnerOfTheName();
    void sendsEachCommandThenRefreshes_data();
    void sendsEachCommandThenRefreshes();
    void runsCommandsInTheOrderSent();
    void refusesLinksThatAreNotTracks_data();
    void refusesLinksThatAreNotTracks();
    void showsTheLineForEachFailure_data();
    void showsTheLineForEachFailure();
    void showsTheClientsOwnLineForASwitchItLacks();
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
    // Stops the player's own polling and clears the fake's record, so every call that follows is
    // one the test caused.
    void holdPolling();
    // One more reading of Spotify, answered or refused; polling is held.
    void readOnce();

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

void PlayerTest::holdPolling()
{
    m_player->findChild<QTimer *>()->stop();
    QTest::qWait(100); // a query a last tick started may still be on its way
    m_spotify->clearCalls();
}

void PlayerTest::readOnce()
{
    QSignalSpy read(m_player.get(), &Player::statusRead);
    QSignalSpy failed(m_player.get(), &Player::errorChanged);
    m_player->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(read.size() + failed.size() >= 1, patience);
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

    // Each tick reads the resting state again, which changes nothing, never the volume or the error.
    m_player->setError(u"Earlier trouble"_s);
    QSignalSpy read(m_player.get(), &Player::statusRead);
    QSignalSpy titles(m_player.get(), &Player::titleChanged);
    QSignalSpy availability(m_player.get(), &Player::availableChanged);
    QSignalSpy volumes(m_player.get(), &Player::volumeChanged);
    QSignalSpy errors(m_player.get(), &Player::errorChanged);
    QTRY_VERIFY_WITH_TIMEOUT(read.size() >= 2, patience);
    QCOMPARE(titles.size(), 0);
    QCOMPARE(availability.size(), 0);
    QCOMPARE(volumes.size(), 0);
    QCOMPARE(errors.size(), 0);
    QCOMPARE(m_player->title(), idleTitle);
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

namespace {

// The names of the properties whose notification fired since the spies were made.
class Notifications
{
public:
    explicit Notifications(Player *player)
    {
        const QMetaObject &meta = Player::staticMetaObject;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            m_spies[QString::fromLatin1(meta.property(i).name())]
                = std::make_unique<QSignalSpy>(player, meta.property(i).notifySignal());
    }

    QStringList names() const
    {
        QStringList names;
        for (const auto &[name, spy] : m_spies) {
            if (!spy->isEmpty())
                names.append(name);
        }
        return names;
    }
    qsizetype count(const QString &name) const { return m_spies.at(name)->size(); }

private:
    std::map<QString, std::unique_ptr<QSignalSpy>> m_spies;
};

} // namespace

void PlayerTest::aRepeatedReadingNotifiesOnlyThatItWasRead()
{
    QVERIFY(connect());
    holdPolling();
    readOnce();
    const Notifications notifications(m_player.get());
    QSignalSpy read(m_player.get(), &Player::statusRead);
    readOnce();
    readOnce();
    QCOMPARE(notifications.names(), QStringList());
    QCOMPARE(read.size(), 2);
}

void PlayerTest::aChangeNotifiesItsValueAlone_data()
{
    QTest::addColumn<QVariantMap>("change");
    QTest::addColumn<QStringList>("expected");

    // With announcements off, what a reading alone changes.
    QTest::newRow("title") << QVariantMap{{u"title"_s, u"Something Else"_s}} << QStringList{u"title"_s};
    QTest::newRow("artist") << QVariantMap{{u"artists"_s, QStringList{u"Someone"_s}}}
                            << QStringList{u"artist"_s};
    QTest::newRow("artwork") << QVariantMap{{u"artUrl"_s, u"https://127.0.0.1:9/other.png"_s}}
                             << QStringList{u"artwork"_s};
    QTest::newRow("paused") << QVariantMap{{u"status"_s, u"Paused"_s}} << QStringList{u"playing"_s};
    QTest::newRow("duration") << QVariantMap{{u"length"_s, qint64(200'000'000)}}
                              << QStringList{u"duration"_s};
    QTest::newRow("position") << QVariantMap{{u"position"_s, qint64(10'000'000)}}
                              << QStringList{u"position"_s};
    QTest::newRow("volume") << QVariantMap{{u"volume"_s, 0.1}} << QStringList{u"volume"_s};
    QTest::newRow("no shuffle") << QVariantMap{{u"missing"_s, QStringList{u"Shuffle"_s}}}
                                << QStringList{u"offersShuffle"_s};
    QTest::newRow("no repeat") << QVariantMap{{u"missing"_s, QStringList{u"LoopStatus"_s}}}
                               << QStringList{u"offersRepeat"_s};
    QTest::newRow("refused") << QVariantMap{{u"mode"_s, u"deny"_s}}
                             << QStringList{u"available"_s, u"error"_s};
}

void PlayerTest::aChangeNotifiesItsValueAlone()
{
    QFETCH(QVariantMap, change);
    QFETCH(QStringList, expected);
    QVERIFY(connect({{u"announce"_s, QStringList()}}));
    holdPolling();
    readOnce();
    QVERIFY(m_spotify->configure(change));
    const Notifications notifications(m_player.get());
    readOnce();
    QTest::qWait(100); // a notification that came apart would show by now
    QCOMPARE(notifications.names(), expected);
    for (const QString &name : expected)
        QCOMPARE(notifications.count(name), 1);
}

namespace {

// Notes how many status queries the fake had received when a notification came.
class QueriesAtNotification : public QObject
{
    Q_OBJECT

public:
    QueriesAtNotification(Player *player, const QByteArray &property, FakeSpotify *spotify)
        : m_spotify(spotify)
    {
        const QMetaObject &meta = Player::staticMetaObject;
        const QMetaMethod notify = meta.property(meta.indexOfProperty(property.constData())).notifySignal();
        QObject::connect(player, notify, this, metaObject()->method(metaObject()->indexOfSlot("noted()")));
    }

    QList<int> seen;

public slots:
    void noted() { seen << m_spotify->statusQueries(); }

private:
    FakeSpotify *m_spotify;
};

} // namespace

void PlayerTest::showsWhatSpotifyAnnouncesAtOnce_data()
{
    QTest::addColumn<QVariantMap>("before");
    QTest::addColumn<QVariantMap>("change");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("shown");
    QTest::addColumn<double>("position"); // what the reading after it brings

    const QStringList asTheClient{u"Metadata"_s, u"PlaybackStatus"_s};
    const QStringList everything{
        u"Metadata"_s, u"PlaybackStatus"_s, u"Volume"_s, u"Shuffle"_s, u"LoopStatus"_s};
    // The current client: what its Metadata and PlaybackStatus tell.
    QTest::newRow("new song") << QVariantMap{{u"announce"_s, asTheClient}}
                              << QVariantMap{{u"title"_s, u"Second Song"_s}} << "title"_ba
                              << QVariant(u"Second Song"_s) << 99.0;
    QTest::newRow("new artist") << QVariantMap{{u"announce"_s, asTheClient}}
                                << QVariantMap{{u"artists"_s, QStringList{u"Ana"_s, u"Bo"_s}}} << "artist"_ba
                                << QVariant(u"Ana, Bo"_s) << 99.0;
    QTest::newRow("new art") << QVariantMap{{u"announce"_s, asTheClient}}
                             << QVariantMap{{u"artUrl"_s, u"https://open.spotify.com/image/bbbb"_s}}
                             << "artwork"_ba << QVariant(u"https://i.scdn.co/image/bbbb"_s) << 99.0;
    QTest::newRow("new length") << QVariantMap{{u"announce"_s, asTheClient}}
                                << QVariantMap{{u"length"_s, qint64(200'000'000)}} << "duration"_ba
                                << QVariant(200.0) << 99.0;
    QTest::newRow("paused") << QVariantMap{{u"announce"_s, asTheClient}}
                            << QVariantMap{{u"status"_s, u"Paused"_s}} << "playing"_ba << QVariant(false)
                            << 99.0;
    QTest::newRow("stopped") << QVariantMap{{u"announce"_s, asTheClient}}
                             << QVariantMap{{u"status"_s, u"Stopped"_s}} << "title"_ba
                             << QVariant(u"Ready when you are"_s) << 0.0;
    // A client that announces the rest of what it changes too.
    QTest::newRow("volume") << QVariantMap{{u"announce"_s, everything}} << QVariantMap{{u"volume"_s, 0.8}}
                            << "volume"_ba << QVariant(80.0) << 99.0;
    QTest::newRow("shuffle appears") << QVariantMap{{u"announce"_s, everything},
        {u"missing"_s, QStringList{u"Shuffle"_s}}}
                                     << QVariantMap{{u"missing"_s, QStringList()}} << "offersShuffle"_ba
                                     << QVariant(true) << 99.0;
    QTest::newRow("repeat appears") << QVariantMap{{u"announce"_s, everything},
        {u"missing"_s, QStringList{u"LoopStatus"_s}}}
                                    << QVariantMap{{u"missing"_s, QStringList()}} << "offersRepeat"_ba
                                    << QVariant(true) << 99.0;
}

// What Spotify announces shows before any status query is answered; the reading that follows
// brings the position, which the client never announces.
void PlayerTest::showsWhatSpotifyAnnouncesAtOnce()
{
    QFETCH(QVariantMap, before);
    QFETCH(QVariantMap, change);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, shown);
    QFETCH(double, position);
    QVERIFY(connect(before));
    holdPolling();
    QVERIFY(m_player->property(property.constData()) != shown);
    QueriesAtNotification notified(m_player.get(), property, m_spotify.get());
    change.insert(u"position"_s, qint64(99'000'000));
    QVERIFY(m_spotify->configure(change));
    QTRY_COMPARE_WITH_TIMEOUT(m_player->property(property.constData()), shown, patience);
    QCOMPARE(notified.seen, QList<int>{0});
    QTRY_COMPARE_WITH_TIMEOUT(m_spotify->statusQueries(), 1, patience);
    QTRY_COMPARE_WITH_TIMEOUT(m_player->position(), position, patience);
    QCOMPARE(m_player->error(), QString());
}

// Some installs announce nothing: the poll, every 1.5 seconds, is what brings their changes.
void PlayerTest::pollsAClientThatAnnouncesNothing()
{
    QVERIFY(connect({{u"announce"_s, QStringList()}}));
    holdPolling();
    QVERIFY(m_spotify->configure({{u"title"_s, u"Second Song"_s}, {u"status"_s, u"Paused"_s}}));
    QTest::qWait(500);
    QCOMPARE(m_player->title(), u"Harbour Lights"_s);
    QVERIFY(m_player->playing());
    QCOMPARE(m_spotify->statusQueries(), 0);

    m_player->findChild<QTimer *>()->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_player->title(), u"Second Song"_s, patience);
    QVERIFY(!m_player->playing());
    QCOMPARE(m_spotify->statusQueries(), 1);
}

// Another program on the bus, or a Spotify that no longer owns the name, says the same things on
// the same path: the panel shows only what the owner of the name says.
void PlayerTest::takesAnnouncementsOnlyFromTheOwnerOfTheName()
{
    QVERIFY(connect());
    FakeSpotify impostor(u"org.mpris.MediaPlayer2.impostor"_s);
    QVERIFY(impostor.start());
    QVERIFY(impostor.configure({{u"title"_s, u"Impostor"_s}}));

    FakeSpotify restarted;
    QVERIFY(restarted.replace({{u"title"_s, u"Second Start"_s}}));
    QTRY_COMPARE_WITH_TIMEOUT(m_player->title(), u"Second Start"_s, patience);
    holdPolling();
    // The old owner still runs, and changes songs.
    QVERIFY(m_spotify->configure({{u"title"_s, u"Former Owner"_s}}));
    QVERIFY(impostor.configure({{u"title"_s, u"Impostor Again"_s}}));
    QTest::qWait(500);
    QCOMPARE(m_player->title(), u"Second Start"_s);

    // The owner's own announcement still shows.
    QVERIFY(restarted.configure({{u"title"_s, u"Third Song"_s}}));
    QTRY_COMPARE_WITH_TIMEOUT(m_player->title(), u"Third Song"_s, patience);
    m_player->refresh();
    QTest::qWait(300);
    QCOMPARE(m_player->title(), u"Third Song"_s);
    QCOMPARE(m_spotify->calls(), QStringList());
}

void PlayerTest::sendsEachCommandThenRefreshes_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariant>("argument"); // none for the commands without one
    QTest::addColumn<QVariantMap>("state");
    QTest::addColumn<QStringList>("seen");

    const QVariantMap plain;
    const QVariant none;
    QTest::newRow("play/pause") << "playPause"_ba << none << plain << QStringList{u"PlayPause"_s};
    QTest::newRow("previous") << "previous"_ba << none << plain << QStringList{u"Previous"_s};
    QTest::newRow("next") << "next"_ba << none << plain << QStringList{u"Next"_s};
    QTest::newRow("shuffle on") << "toggleShuffle"_ba << none << QVariantMap{{u"shuffle"_s, false}}
                                << QStringList{u"Get Shuffle"_s, u"Set Shuffle true"_s};
    QTest::newRow("shuffle off") << "toggleShuffle"_ba << none << QVariantMap{{u"shuffle"_s, true}}
                                 << QStringList{u"Get Shuffle"_s, u"Set Shuffle false"_s};
    QTest::newRow("repeat from none") << "toggleRepeat"_ba << none << QVariantMap{{u"loop"_s, u"None"_s}}
                                      << QStringList{u"Get LoopStatus"_s, u"Set LoopStatus Playlist"_s};
    QTest::newRow("repeat from playlist")
        << "toggleRepeat"_ba << none << QVariantMap{{u"loop"_s, u"Playlist"_s}}
        << QStringList{u"Get LoopStatus"_s, u"Set LoopStatus None"_s};
    QTest::newRow("repeat from track") << "toggleRepeat"_ba << none << QVariantMap{{u"loop"_s, u"Track"_s}}
                                       << QStringList{u"Get LoopStatus"_s, u"Set LoopStatus None"_s};
    QTest::newRow("volume 80.9") << "setVolume"_ba << QVariant(80.9) << plain
                                 << QStringList{u"Set Volume 0.8"_s};
    QTest::newRow("volume 100") << "setVolume"_ba << QVariant(100.0) << plain
                                << QStringList{u"Set Volume 1"_s};
    QTest::newRow("volume 0.4") << "setVolume"_ba << QVariant(0.4) << plain << QStringList{u"Set Volume 0"_s};
    QTest::newRow("position, track id a path")
        << "seek"_ba << QVariant(83.0) << QVariantMap{{u"trackIdType"_s, u"path"_s}}
        << QStringList{u"Get Metadata"_s, u"SetPosition "_s + trackPath + u" 83000000"_s};
    QTest::newRow("position, track id a path as text")
        << "seek"_ba << QVariant(83.25) << QVariantMap{{u"trackIdType"_s, u"string"_s}}
        << QStringList{u"Get Metadata"_s, u"SetPosition "_s + trackPath + u" 83250000"_s};
    QTest::newRow("position 0") << "seek"_ba << QVariant(0.0) << plain
                                << QStringList{u"Get Metadata"_s, u"SetPosition "_s + trackPath + u" 0"_s};
    QTest::newRow("position, old track id")
        << "seek"_ba << QVariant(83.0)
        << QVariantMap{{u"trackIdType"_s, u"string"_s},
               {u"trackId"_s, u"spotify:track:7wMq9yYmCbNGoCXtLOzmJn"_s}, {u"position"_s, 12'500'000}}
        << QStringList{u"Get Metadata"_s, u"Get Position"_s, u"Seek 70500000"_s};
    QTest::newRow("position backwards, no track id")
        << "seek"_ba << QVariant(2.0)
        << QVariantMap{{u"missing"_s, QStringList{u"mpris:trackid"_s}}, {u"position"_s, 12'500'000}}
        << QStringList{u"Get Metadata"_s, u"Get Position"_s, u"Seek -10500000"_s};
    // A position that is no number sends nothing, and is no failure; the refresh still follows.
    QTest::newRow("position not a number")
        << "seek"_ba << QVariant(std::numeric_limits<double>::quiet_NaN()) << plain << QStringList();
    QTest::newRow("play a track") << "playURI"_ba << QVariant(u"spotify:track:abc123"_s) << plain
                                  << QStringList{u"OpenUri spotify:track:abc123"_s};
    // An older client takes these too, whether or not it then acts on them.
    const QVariantMap older{{u"client"_s, u"older"_s}};
    QTest::newRow("older client, volume")
        << "setVolume"_ba << QVariant(80.9) << older << QStringList{u"Set Volume 0.8"_s};
    QTest::newRow("older client, position")
        << "seek"_ba << QVariant(83.0) << older
        << QStringList{u"Get Metadata"_s, u"Get Position"_s, u"Seek 70500000"_s};
    QTest::newRow("older client, play a track") << "playURI"_ba << QVariant(u"spotify:track:abc123"_s)
                                                << older << QStringList{u"OpenUri spotify:track:abc123"_s};
    // A client that takes OpenUri and does nothing: no failure to show, the next poll tells.
    QTest::newRow("client ignoring OpenUri") << "playURI"_ba << QVariant(u"spotify:track:abc123"_s)
                                             << QVariantMap{{u"ignored"_s, QStringList{u"OpenUri"_s}}}
                                             << QStringList{u"OpenUri spotify:track:abc123"_s};
    QTest::newRow("older client, shuffle")
        << "toggleShuffle"_ba << none << older << QStringList{u"Get Shuffle"_s, u"Set Shuffle true"_s};
}

// Called by name, as the views call them.
void PlayerTest::sendsEachCommandThenRefreshes()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariant, argument);
    QFETCH(QVariantMap, state);
    QFETCH(QStringList, seen);
    QVERIFY(connect(state));
    // With polling held, the status query that follows can only come from the command.
    holdPolling();

    if (argument.typeId() == QMetaType::QString)
        QVERIFY(QMetaObject::invokeMethod(
            m_player.get(), method.constData(), Q_ARG(QString, argument.toString())));
    else if (argument.isValid())
        QVERIFY(QMetaObject::invokeMethod(
            m_player.get(), method.constData(), Q_ARG(double, argument.toDouble())));
    else
        QVERIFY(QMetaObject::invokeMethod(m_player.get(), method.constData()));

    const QStringList refreshed = seen + QStringList{u"GetAll org.mpris.MediaPlayer2.Player"_s};
    QTRY_COMPARE_WITH_TIMEOUT(m_spotify->calls(), refreshed, patience);
    QTest::qWait(200); // anything else it sent would show up by now
    QCOMPARE(m_spotify->calls(), refreshed);
    QCOMPARE(m_player->error(), QString());
}

void PlayerTest::runsCommandsInTheOrderSent()
{
    QVERIFY(connect());
    QVERIFY(m_player->playing());
    m_spotify->clearCalls();
    m_player->playPause();
    m_player->playPause();
    m_player->setVolume(55);
    m_player->playURI(u"spotify:track:first"_s);
    m_player->next();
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
    m_player->next(); // anything sent before it would show up first
    QTRY_VERIFY_WITH_TIMEOUT(!m_spotify->commands().isEmpty(), patience);
    QCOMPARE(m_spotify->commands(), QStringList{u"Next"_s});
}

void PlayerTest::showsTheLineForEachFailure_data()
{
    QTest::addColumn<QVariantMap>("state");
    QTest::addColumn<QString>("line");
    QTest::newRow("refused by the bus") << QVariantMap{{u"mode"_s, u"deny"_s}} << permission;
    QTest::newRow("a failure with its own text")
        << QVariantMap{{u"mode"_s, u"fail"_s}, {u"failure"_s, u"Spotify is updating."_s}}
        << u"Spotify is updating."_s;
    QTest::newRow("a failure without a text")
        << QVariantMap{{u"mode"_s, u"fail"_s}, {u"failure"_s, QString()}} << u"Spotify did not respond."_s;
}

// The line a failed status query and a failed command show, from what the bus says.
void PlayerTest::showsTheLineForEachFailure()
{
    QFETCH(QVariantMap, state);
    QFETCH(QString, line);
    QVERIFY(connect());
    holdPolling();
    QVERIFY(m_spotify->configure(state));
    m_player->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(m_player->error(), line, patience);
    QCOMPARE(m_player->available(), false);
    QCOMPARE(m_player->title(), u"Harbour Lights"_s);

    QVERIFY(m_spotify->configure({{u"mode"_s, u"normal"_s}}));
    m_player->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(m_player->available(), patience);
    QCOMPARE(m_player->error(), QString());
    QVERIFY(m_spotify->configure(state));
    m_player->toggleRepeat();
    QTRY_COMPARE_WITH_TIMEOUT(m_player->error(), line, patience);
}

// Some installs have no Shuffle: asked for it, the client answers InvalidArgs in GLib's wording
// (and the user's language), which is the line shown until the reading after it clears it.
void PlayerTest::showsTheClientsOwnLineForASwitchItLacks()
{
    QVERIFY(connect({{u"missing"_s, QStringList{u"Shuffle"_s}}}));
    holdPolling();
    QStringList shown;
    const QMetaObject::Connection noting
        = QObject::connect(m_player.get(), &Player::errorChanged, this, [&] { shown << m_player->error(); });
    const auto noted = qScopeGuard([&] { QObject::disconnect(noting); });
    m_player->toggleShuffle();
    QTRY_COMPARE_WITH_TIMEOUT(
        shown, (QStringList{u"No such property \u201cShuffle\u201d"_s, QString()}), patience);
    QCOMPARE(m_spotify->calls(), (QStringList{u"Get Shuffle"_s, u"GetAll org.mpris.MediaPlayer2.Player"_s}));
    QVERIFY(m_player->available());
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
    m_player->next();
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
    holdPolling();
    QVERIFY(m_spotify->configure({{u"mode"_s, u"stall"_s}}));
    m_player->next();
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
    m_player->playPause();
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
    holdPolling();
    QVERIFY(m_spotify->configure({{u"mode"_s, u"stall"_s}}));

    if (commandFirst) {
        m_player->playPause();
        QTRY_VERIFY_WITH_TIMEOUT(m_spotify->calls().contains(u"PlayPause"_s), patience);
        m_player->refresh();
    } else {
        m_player->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(m_spotify->statusQueries(), 1, patience);
    }
    m_player->next();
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
    m_player->next();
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
    m_player->next();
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
    m_player->playPause();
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
    m_player->playPause();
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
