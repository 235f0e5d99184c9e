/*
 * Checks that PlayerValues mirrors a Player's properties and signals a change for the values that
 * differ, not for each reading. connect() builds the chain of fake, player and values and puts a
 * spy on each mirrored property; readTwice() then drives the player by hand, and notified() tells
 * which spies fired. The change test settles the readings, reconfigures the fake and reads again,
 * so what the spies hold at the end comes from that change. The fixture members are shared by
 * these steps, and cleanup() empties them.
 */
#include "FakeSpotify.h"
#include "playback/Player.h"
#include "playback/PlayerValues.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

// PlayerValues over a Player that polls the fake Spotify on the test's private session bus.
class PlayerValuesTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void showsThePlayersValues();
    void aRepeatedReadingNotifiesNothing();
    void aChangeNotifiesItsValueAlone_data();
    void aChangeNotifiesItsValueAlone();

private:
    // False when the fake does not start or the player does not become available in time, so
    // callers put it in QVERIFY. The members after the failing step are then still null. Inside
    // this class the name hides QObject::connect.
    bool connect(const QVariantMap &state = {});
    // Two more readings of Spotify: the first may have been asked for before the last change.
    void readTwice();
    // The names of the values whose notification fired since the spies were made.
    QStringList notified() const;

    std::unique_ptr<FakeSpotify> m_spotify;
    std::unique_ptr<Player> m_player;
    std::unique_ptr<PlayerValues> m_values;
    // Keyed by property name. The map keeps its keys sorted, which fixes the order of the list
    // from notified().
    std::map<QString, std::unique_ptr<QSignalSpy>> m_spies;
};

namespace {

constexpr int patience = 15'000; // ms; far above any wait the player should need

} // namespace

bool PlayerValuesTest::connect(const QVariantMap &state)
{
    m_spotify = std::make_unique<FakeSpotify>();
    if (!m_spotify->start(state))
        return false;
    m_player = std::make_unique<Player>();
    if (!QTest::qWaitFor([this] { return m_player->available(); }, patience))
        return false;
    // Only the test asks from here on.
    m_player->findChild<QTimer *>()->stop();
    m_values = std::make_unique<PlayerValues>();
    m_values->setPlayer(m_player.get());
    // The spies are made after setPlayer(), so the step from empty values to Spotify's first ones
    // is not counted. Starting at propertyOffset() leaves out objectName, which QObject declares.
    const QMetaObject &meta = PlayerValues::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (QByteArrayView(property.name()) != "player")
            m_spies[QString::fromLatin1(property.name())]
                = std::make_unique<QSignalSpy>(m_values.get(), property.notifySignal());
    }
    return true;
}

void PlayerValuesTest::readTwice()
{
    // Written on every outcome, a refusal too.
    QSignalSpy written(m_player.get(), &Player::availableChanged);
    m_player->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(written.size() >= 1, patience);
    m_player->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(written.size() >= 2, patience);
}

QStringList PlayerValuesTest::notified() const
{
    // Names come out in alphabetical order, so an expected list with several names must be sorted
    // too.
    QStringList names;
    for (const auto &[name, spy] : m_spies) {
        if (!spy->isEmpty())
            names.append(name);
    }
    return names;
}

void PlayerValuesTest::cleanup()
{
    // Runs after each test function and each data row. Without it the next connect() would
    // construct its fake and player while the old ones still exist, since make_unique finishes
    // before the assignment destroys the former object.
    m_spies.clear();
    m_values.reset();
    m_spotify.reset();
    m_player.reset();
}

void PlayerValuesTest::showsThePlayersValues()
{
    PlayerValues alone;
    QCOMPARE(alone.title(), QString());
    QCOMPARE(alone.available(), false);

    QVERIFY(connect({{u"title"_s, u"Veridis Quo"_s}, {u"artists"_s, QStringList{u"Daft Punk"_s}},
        {u"length"_s, qint64(345'000'000)}, {u"shuffle"_s, false}}));
    // Made before setPlayer(), so it sees the title go from empty to the player's title: one
    // signal.
    QSignalSpy titles(&alone, &PlayerValues::titleChanged);
    alone.setPlayer(m_player.get());
    QCOMPARE(titles.size(), 1);
    const QMetaObject &meta = PlayerValues::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (QByteArrayView(property.name()) != "player")
            QCOMPARE(property.read(&alone), m_player->property(property.name()));
    }
    QCOMPARE(alone.title(), u"Veridis Quo"_s);
    // The fake takes the length in microseconds and the value is in seconds: 345'000'000 /
    // 1'000'000 = 345.0.
    QCOMPARE(alone.duration(), 345.0);

    // A player going away leaves the values empty.
    m_spotify.reset();
    m_player.reset();
    QCOMPARE(alone.title(), QString());
    QCOMPARE(alone.available(), false);
}

void PlayerValuesTest::aRepeatedReadingNotifiesNothing()
{
    QVERIFY(connect());
    readTwice();
    QCOMPARE(notified(), QStringList());
}

void PlayerValuesTest::aChangeNotifiesItsValueAlone_data()
{
    // "change" is laid over the fake's running state, so it has to differ from what the fake
    // reports by default, or no signal would fire.
    QTest::addColumn<QVariantMap>("change");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("title") << QVariantMap{{u"title"_s, u"Something Else"_s}} << QStringList{u"title"_s};
    QTest::newRow("artist") << QVariantMap{{u"artists"_s, QStringList{u"Someone"_s}}}
                            << QStringList{u"artist"_s};
    QTest::newRow("artwork") << QVariantMap{{u"artUrl"_s, u"https://127.0.0.1:9/other.png"_s}}
                             << QStringList{u"artwork"_s};
    QTest::newRow("paused") << QVariantMap{{u"status"_s, u"Paused"_s}} << QStringList{u"playing"_s};
    QTest::newRow("duration") << QVariantMap{{u"length"_s, qint64(200'000'000)}}
                              << QStringList{u"duration"_s};
    QTest::newRow("no shuffle") << QVariantMap{{u"missing"_s, QStringList{u"Shuffle"_s}}}
                                << QStringList{u"offersShuffle"_s};
    QTest::newRow("no repeat") << QVariantMap{{u"missing"_s, QStringList{u"LoopStatus"_s}}}
                               << QStringList{u"offersRepeat"_s};
    // A refusal touches these two alone: the title and the other values keep what was last read.
    // The names stand in alphabetical order, as notified() returns them.
    QTest::newRow("refused") << QVariantMap{{u"mode"_s, u"deny"_s}}
                             << QStringList{u"available"_s, u"error"_s};
    // The position and the volume are no shown values: the sliders follow every write.
    QTest::newRow("position and volume")
        << QVariantMap{{u"position"_s, qint64(10'000'000)}, {u"volume"_s, 0.1}} << QStringList{};
}

void PlayerValuesTest::aChangeNotifiesItsValueAlone()
{
    QFETCH(QVariantMap, change);
    QFETCH(QStringList, expected);
    QVERIFY(connect());
    // The spies are not cleared afterwards, so a signal fired by these readings would also show up
    // in the comparison below.
    readTwice();
    QVERIFY(m_spotify->configure(change));
    readTwice();
    QCOMPARE(notified(), expected);
    // Two readings follow the change, yet one signal is expected: the second finds the value
    // already up to date.
    for (const QString &name : expected)
        QCOMPARE(m_spies.at(name)->size(), 1);
}

QTEST_MAIN(PlayerValuesTest)
#include "tst_playervalues.moc"
