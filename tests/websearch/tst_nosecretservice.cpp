#include "websearch/Account.h"
#include "websearch/Search.h"
#include "websearch/SecretStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

using namespace Qt::StringLiterals;

// A desktop without a Secret Service: the launch shows the restore message, storing fails with
// its message, disconnecting still works, and nothing waits or prompts.
// Runs on a bus of its own that cannot start one (see CMakeLists.txt).
class NoSecretServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void restoreShowsTheMessage();
    void storingFails();
    void disconnectStillClears();
};

void NoSecretServiceTest::initTestCase()
{
    QCoreApplication::setOrganizationName(u"Quillo"_s);
    QCoreApplication::setApplicationName(u"Quillo"_s);
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    QVERIFY(bus);
    QVERIFY(!bus->isServiceRegistered(u"org.freedesktop.secrets"_s).value());
    QVERIFY(!bus->activatableServiceNames().value().contains(u"org.freedesktop.secrets"_s));
}

void NoSecretServiceTest::restoreShowsTheMessage()
{
    QCOMPARE(SecretStore::read().status, SecretStore::unavailable);
    Account account;
    Search search(&account);
    account.restoreConnection();
    QTRY_COMPARE(search.message(), u"Reconnect Spotify in settings to restore search. Playback is ready."_s);
    QVERIFY(!account.connected());
}

void NoSecretServiceTest::storingFails()
{
    Account account;
    const std::optional<Problem> failure = QCoro::waitFor(account.storeRefresh(u"refresh-1"_s));
    QVERIFY(failure.has_value());
    QCOMPARE(failure->description, u"Could not save the connection in the keyring. Please reconnect."_s);
}

void NoSecretServiceTest::disconnectStillClears()
{
    Account account;
    Search search(&account);
    account.restoreConnection();
    QTRY_VERIFY(!search.message().isEmpty());
    account.disconnect();
    QCOMPARE(search.message(), QString());
    QVERIFY(!account.connected());
}

QTEST_GUILESS_MAIN(NoSecretServiceTest)
#include "tst_nosecretservice.moc"
