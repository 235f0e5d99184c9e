#include "ChildProcess.h"
#include "Keyring.h"
#include "SpotifyServices.h"
#include "websearch/Account.h"
#include "websearch/Search.h"
#include "websearch/SecretStore.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

// The keyring daemon of a long session restarts (an update, a crash, a log-out of another
// seat): what Quillo stores afterwards must reach the new daemon. Runs in a session of its own
// (see CMakeLists.txt), since it replaces the session's keyring daemon.
class KeyringRestartTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aStoreAfterARestartReachesTheNewDaemon();
    void aReadRightAfterARemovalFindsNothing();
    void aRotatedTokenOutlivesAKeyringOutage();

private:
    // Starts a keyring daemon in place of the running one; true once it owns the service name.
    bool restartDaemon();
    // Ends the daemon this test started; true once nobody owns the service name.
    bool stopDaemon();

    TestProcess m_daemon;
};

namespace {

QString secretsOwner()
{
    return QDBusConnection::sessionBus()
        .interface()
        ->serviceOwner(QStringLiteral("org.freedesktop.secrets"))
        .value();
}

} // namespace

void KeyringRestartTest::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quillo"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillo"));
    QVERIFY(SecretStore::remove());
    QVERIFY(SecretStore::add("refresh-1"));
    QCOMPARE(QString::fromStdString(SecretStore::read().secret), u"refresh-1"_s);
}

void KeyringRestartTest::cleanupTestCase()
{
    m_daemon.terminate();
    m_daemon.waitForFinished();
}

bool KeyringRestartTest::restartDaemon()
{
    const QString before = secretsOwner();
    m_daemon.terminate();
    m_daemon.waitForFinished();
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--replace"), QStringLiteral("--foreground"), QStringLiteral("--unlock"),
            QStringLiteral("--components=secrets")});
    // --unlock reads the password, an empty line, from standard input; without it the new
    // daemon's keyring stays locked.
    if (!m_daemon.waitForStarted())
        return false;
    m_daemon.write("\n");
    m_daemon.closeWriteChannel();
    return QTest::qWaitFor(
        [&] {
            const QString now = secretsOwner();
            return !now.isEmpty() && now != before;
        },
        10'000);
}

bool KeyringRestartTest::stopDaemon()
{
    m_daemon.terminate();
    m_daemon.waitForFinished();
    return QTest::qWaitFor([] { return secretsOwner().isEmpty(); }, 10'000);
}

void KeyringRestartTest::aStoreAfterARestartReachesTheNewDaemon()
{
    // The process has talked to the first daemon, as the launch's read does.
    QCOMPARE(SecretStore::read().status, SecretStore::success);
    QVERIFY(restartDaemon());

    Account account;
    const std::optional<Problem> failure = QCoro::waitFor(account.storeRefresh(u"refresh-2"_s));
    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    const SecretStore::Reading reading = SecretStore::read();
    QCOMPARE(reading.status, SecretStore::success);
    QCOMPARE(QString::fromStdString(reading.secret), u"refresh-2"_s);
    QCOMPARE(Keyring::connectionItems(), 1);

    // And once more, with the daemon replaced while the process held a session with it.
    QVERIFY(restartDaemon());
    QVERIFY(SecretStore::replace("refresh-3"));
    QCOMPARE(QString::fromStdString(SecretStore::read().secret), u"refresh-3"_s);
}

void KeyringRestartTest::aReadRightAfterARemovalFindsNothing()
{
    for (int round = 0; round < 5; ++round) {
        QVERIFY(SecretStore::replace("refresh-" + std::to_string(round)));
        QCOMPARE(SecretStore::read().status, SecretStore::success);
        QVERIFY(SecretStore::remove());
        QCOMPARE(SecretStore::read().status, SecretStore::notFound);
    }
}

void KeyringRestartTest::aRotatedTokenOutlivesAKeyringOutage()
{
    const QString keyringAway
        = u"The keyring is unavailable. Quillo will save the connection once it is back."_s;
    SpotifyServices services;
    services.server().trustInThisProcess();
    services.rotateRefresh = true; // every renewal retires the refresh token it was given
    QVERIFY(SecretStore::replace("refresh-1"));
    services.refreshToken = u"refresh-1"_s;
    QVERIFY(restartDaemon()); // one this test can stop

    Account account(services.baseUrl());
    Search search(&account, services.baseUrl());
    account.setClientID(services.clientID);
    account.restoreConnection();
    QTRY_VERIFY(account.connected());
    QVERIFY(stopDaemon());

    // The renewal brings refresh-2, which the keyring cannot take: the search still answers, and
    // the line under it says why nothing is saved.
    QCoro::waitFor(search.search(u"first"_s, makeCancelToken()));
    QCOMPARE(services.tokenRequests(), 1);
    QVERIFY(account.connected());
    QCOMPARE(search.songs()->songs().size(), 1);
    QCOMPARE(search.message(), keyringAway);
    QVERIFY(account.refreshUnsaved());

    // The next renewal must use refresh-2: the service has retired refresh-1.
    services.expireAccess();
    QCoro::waitFor(search.search(u"second"_s, makeCancelToken()));
    QCOMPARE(services.tokenRequests(), 2);
    QCOMPARE(services.refusals(), QStringList());
    QVERIFY(account.connected());
    QCOMPARE(search.songs()->songs().size(), 1);
    QCOMPARE(search.message(), keyringAway);

    // The keyring comes back: the token in use reaches it without a search, and the line goes.
    QVERIFY(restartDaemon());
    QTRY_VERIFY_WITH_TIMEOUT(!account.refreshUnsaved(), 10'000);
    const SecretStore::Reading reading = SecretStore::read();
    QCOMPARE(reading.status, SecretStore::success);
    QCOMPARE(QString::fromStdString(reading.secret), u"refresh-3"_s);
    QCOMPARE(Keyring::connectionItems(), 1);
    QCOMPARE(search.message(), QString());
}

QTEST_GUILESS_MAIN(KeyringRestartTest)
#include "tst_keyringrestart.moc"
