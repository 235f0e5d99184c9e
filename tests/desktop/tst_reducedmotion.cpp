/*
 * Checks that ReducedMotion turns desktop animation settings into a single yes or no, first by
 * judging single values and then over D-Bus. For the bus tests, startPortal puts a PortalSettings
 * object on a named connection of its own. Its values are filled in before a ReducedMotion is
 * built, and emitChange then sends later changes over that same connection. Portal and reader
 * share one thread, so answers and signals move only while a test runs the event loop. The cleanup
 * after each row takes the service name away again, which the test without a portal relies on.
 */
#include "PortalSettings.h"
#include "desktop/PortalConstants.h"
#include "desktop/ReducedMotion.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Reduced motion read from a real portal service on the test bus.
class ReducedMotionTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void judgesEachSetting_data();
    void judgesEachSetting();
    void readsAtStart_data();
    void readsAtStart();
    void followsChanges();
    void withoutAPortalMotionStays();

private:
    void startPortal();
    void emitChange(const QString &nameSpace, const QString &key, const QVariant &value);

    // Owned here, while the bus connection holds only a plain pointer to it; null until
    // startPortal runs.
    std::unique_ptr<PortalSettings> m_portal;
};

void ReducedMotionTest::startPortal()
{
    m_portal = std::make_unique<PortalSettings>();
    // The same name yields the same connection in startPortal, cleanup and emitChange, so signals
    // come from the connection that owns the service name.
    QDBusConnection bus
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, PortalSettings::connectionName);
    // The object goes up before the name, so whoever sees the service can already call it.
    QVERIFY(bus.registerObject(Portal::path, m_portal.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(Portal::service));
}

// Runs after every data row, also where no portal was started; unregistering then merely returns
// false. The object leaves the bus before it is deleted.
void ReducedMotionTest::cleanup()
{
    QDBusConnection bus
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, PortalSettings::connectionName);
    bus.unregisterService(Portal::service);
    bus.unregisterObject(Portal::path);
    m_portal.reset();
}

void ReducedMotionTest::emitChange(const QString &nameSpace, const QString &key, const QVariant &value)
{
    QDBusMessage signal
        = QDBusMessage::createSignal(Portal::path, ReducedMotion::interface, u"SettingChanged"_s);
    // The QDBusVariant makes the third argument a D-Bus variant; a bare QVariant(false) would
    // travel as a plain boolean and change the signal's signature. The portal's stored values stay
    // as they were.
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
    QVERIFY(QDBusConnection::connectToBus(QDBusConnection::SessionBus, PortalSettings::connectionName)
            .send(signal));
}

void ReducedMotionTest::judgesEachSetting_data()
{
    QTest::addColumn<QString>("nameSpace");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("reduces"); // -1 for no answer

    const QString gnome = ReducedMotion::gnomeNamespace;
    const QString kde = ReducedMotion::kdeNamespace;
    QTest::newRow("GNOME animations off") << gnome << ReducedMotion::gnomeKey << QVariant(false) << 1;
    QTest::newRow("GNOME animations on") << gnome << ReducedMotion::gnomeKey << QVariant(true) << 0;
    // QVariant converts the text "false" to the boolean false, so a plain toBool() would wrongly
    // give 1 here.
    QTest::newRow("GNOME value not a boolean")
        << gnome << ReducedMotion::gnomeKey << QVariant(u"false"_s) << -1;
    QTest::newRow("KDE instant") << kde << ReducedMotion::kdeKey << QVariant(0.0) << 1;
    QTest::newRow("KDE instant, as text") << kde << ReducedMotion::kdeKey << QVariant(u"0"_s) << 1;
    QTest::newRow("KDE normal speed") << kde << ReducedMotion::kdeKey << QVariant(1.0) << 0;
    QTest::newRow("KDE slow, as text") << kde << ReducedMotion::kdeKey << QVariant(u"2.5"_s) << 0;
    QTest::newRow("KDE unreadable") << kde << ReducedMotion::kdeKey << QVariant(u"fast"_s) << -1;
    QTest::newRow("wrapped twice") << gnome << ReducedMotion::gnomeKey
                                   << QVariant::fromValue(
                                          QDBusVariant(QVariant::fromValue(QDBusVariant(false))))
                                   << 1;
    QTest::newRow("other key") << gnome << u"cursor-blink"_s << QVariant(false) << -1;
    QTest::newRow("key of the other desktop") << kde << ReducedMotion::gnomeKey << QVariant(false) << -1;
}

void ReducedMotionTest::judgesEachSetting()
{
    QFETCH(QString, nameSpace);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(int, reduces);
    const std::optional<bool> judged = ReducedMotion::reducesMotion(nameSpace, key, value);
    // Folds the optional into one number: true gives 1, false 0, no answer -1.
    QCOMPARE(judged ? int(*judged) : -1, reduces);
}

void ReducedMotionTest::readsAtStart_data()
{
    QTest::addColumn<QVariant>("gnome");
    QTest::addColumn<QVariant>("kde");
    QTest::addColumn<bool>("readOne");
    QTest::addColumn<bool>("reduced");

    QTest::newRow("GNOME off") << QVariant(false) << QVariant() << true << true;
    QTest::newRow("GNOME on") << QVariant(true) << QVariant() << true << false;
    QTest::newRow("KDE instant") << QVariant() << QVariant(0.0) << true << true;
    QTest::newRow("KDE normal") << QVariant() << QVariant(1.0) << true << false;
    QTest::newRow("neither key") << QVariant() << QVariant() << true << false;
    QTest::newRow("old portal, GNOME off") << QVariant(false) << QVariant() << false << true;
    QTest::newRow("old portal, KDE instant") << QVariant() << QVariant(u"0"_s) << false << true;
}

void ReducedMotionTest::readsAtStart()
{
    QFETCH(QVariant, gnome);
    QFETCH(QVariant, kde);
    QFETCH(bool, readOne);
    QFETCH(bool, reduced);

    startPortal();
    m_portal->readOne = readOne;
    // An invalid QVariant in a row means that the portal has no entry for that key.
    if (gnome.isValid())
        m_portal->values[{ReducedMotion::gnomeNamespace, ReducedMotion::gnomeKey}] = gnome;
    if (kde.isValid())
        m_portal->values[{ReducedMotion::kdeNamespace, ReducedMotion::kdeKey}] = kde;

    ReducedMotion motion;
    QSignalSpy changes(&motion, &ReducedMotion::reducedChanged);
    if (reduced) {
        QTRY_VERIFY_WITH_TIMEOUT(motion.reduced(), 5000);
    } else {
        // Both answers are in once a third call has come back.
        QDBusMessage ping = QDBusMessage::createMethodCall(
            Portal::service, Portal::path, u"org.freedesktop.DBus.Peer"_s, u"Ping"_s);
        QDBusConnection::sessionBus().call(ping);
        // Lets the event loop deliver what is pending; without it, false could just mean that
        // nothing had arrived yet.
        QTest::qWait(100);
        QVERIFY(!motion.reduced());
        QCOMPARE(changes.size(), 0);
    }
}

void ReducedMotionTest::followsChanges()
{
    startPortal();
    m_portal->values[{ReducedMotion::gnomeNamespace, ReducedMotion::gnomeKey}] = true;
    ReducedMotion motion;
    QSignalSpy changes(&motion, &ReducedMotion::reducedChanged);

    emitChange(ReducedMotion::gnomeNamespace, ReducedMotion::gnomeKey, false);
    QTRY_VERIFY_WITH_TIMEOUT(motion.reduced(), 5000);
    emitChange(ReducedMotion::kdeNamespace, ReducedMotion::kdeKey, 0.0);
    emitChange(ReducedMotion::gnomeNamespace, ReducedMotion::gnomeKey, true);
    // KDE still asks for instant animations.
    QTest::qWait(200);
    // Reduced was already true before the two signals, so polling would succeed at once; only a
    // fixed wait can show that it stays true.
    QVERIFY(motion.reduced());
    emitChange(ReducedMotion::kdeNamespace, ReducedMotion::kdeKey, 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(!motion.reduced(), 5000);
    // One change to reduced and one back: the two signals in between must not have emitted any.
    QCOMPARE(changes.size(), 2);
}

void ReducedMotionTest::withoutAPortalMotionStays()
{
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(Portal::service));
    ReducedMotion motion;
    QTest::qWait(300);
    QVERIFY(!motion.reduced());
}

QTEST_GUILESS_MAIN(ReducedMotionTest)
#include "tst_reducedmotion.moc"
