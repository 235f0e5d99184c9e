#include "Browser.h"
#include "Keyring.h"
#include "SpotifyServices.h"
#include "websearch/Account.h"
#include "websearch/Search.h"
#include "websearch/SecretStore.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// With the keyring locked, the launch must neither prompt nor read: it shows the restore message.
// Runs in a session of its own (see CMakeLists.txt), since a locked keyring cannot be unlocked
// again without a prompt.
class LockedKeyringTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void restoreShowsTheMessageWithoutPrompting();
    void storingFailsWithoutPrompting();
    void exchangeWhoseTokenCannotBeStoredKeepsItInMemory();
    void signInWhoseTokenCannotBeStoredConnectsAndSaysSo();
    void disconnectThatCannotRemoveTheItemSaysSo();
};

void LockedKeyringTest::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quillo"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillo"));
    SecretStore::remove();
    QVERIFY(SecretStore::add("refresh-1"));
    QVERIFY(Keyring::lockDefaultCollection());
}

void LockedKeyringTest::restoreShowsTheMessageWithoutPrompting()
{
    QCOMPARE(SecretStore::read().status, SecretStore::locked);
    Account account;
    Search search(&account);
    account.restoreConnection();
    QTRY_COMPARE(search.message(), u"Reconnect Spotify in settings to restore search. Playback is ready."_s);
    QVERIFY(!account.connected());
    QCOMPARE(Keyring::connectionItems(), 1);
}

void LockedKeyringTest::storingFailsWithoutPrompting()
{
    Account account;
    const std::optional<Problem> failure = QCoro::waitFor(account.storeRefresh(u"refresh-2"_s));
    QVERIFY(failure.has_value());
    QCOMPARE(failure->description, u"Could not save the connection in the keyring. Please reconnect."_s);
    QCOMPARE(failure->domain, u"Quillo"_s);
    QCOMPARE(failure->code, 1);
}

void LockedKeyringTest::exchangeWhoseTokenCannotBeStoredKeepsItInMemory()
{
    SpotifyServices services;
    services.server().trustInThisProcess();
    services.rotateRefresh = true; // a new refresh token to store
    Account account(services.baseUrl());
    Search search(&account, services.baseUrl());
    const QMap<QString, QString> form{
        {u"grant_type"_s, u"refresh_token"_s},
        {u"refresh_token"_s, services.refreshToken},
        {u"client_id"_s, services.clientID},
    };
    // The service has retired refresh-1 with this answer: refresh-2 is all the connection has.
    const std::optional<Problem> failure = QCoro::waitFor(account.token(form, makeCancelToken()));
    QCOMPARE(services.tokenRequests(), 1);
    QCOMPARE(failure, std::nullopt);
    QVERIFY(account.connected());
    QVERIFY(account.refreshUnsaved());

    // Searching works, says why nothing is saved, and never prompts for the locked keyring.
    QCoro::waitFor(search.search(u"song"_s, makeCancelToken()));
    QCOMPARE(services.searchRequests(), 1);
    QCOMPARE(search.songs()->songs().size(), 1);
    QCOMPARE(
        search.message(), u"The keyring is unavailable. Quillo will save the connection once it is back."_s);
    QCOMPARE(Keyring::connectionItems(), 1);
}

void LockedKeyringTest::signInWhoseTokenCannotBeStoredConnectsAndSaysSo()
{
    SpotifyServices services;
    services.server().trustInThisProcess();
    Browser browser;
    Account account(services.baseUrl());
    Search search(&account, services.baseUrl());
    startSignIn(account, services, browser);
    const QByteArray callback
        = "/callback?state=" + browser.state().toLatin1() + "&code=" + services.code.toLatin1();
    QCOMPARE(Browser::get(callback).bytes, ok);

    // The sign-in's removal of the old item waits for an unlock nobody can give, then the store
    // fails: the connection works all the same, and the line says why it is not saved.
    QTRY_VERIFY_WITH_TIMEOUT(account.connected(), 60'000);
    QTRY_COMPARE_WITH_TIMEOUT(search.message(),
        u"The keyring is unavailable. Quillo will save the connection once it is back."_s, 60'000);
    QVERIFY(account.refreshUnsaved());
    QCOMPARE(services.refusals(), QStringList());
    QCoro::waitFor(search.search(u"song"_s, makeCancelToken()));
    QCOMPARE(search.songs()->songs().size(), 1);
    QCOMPARE(Keyring::connectionItems(), 1);
}

void LockedKeyringTest::disconnectThatCannotRemoveTheItemSaysSo()
{
    // The unlock prompt cannot be shown here (no display for the keyring), so the item stays,
    // and the user must hear that it will come back.
    Account account;
    Search search(&account);
    account.disconnect();
    QTRY_COMPARE_WITH_TIMEOUT(search.message(),
        u"Could not remove the stored connection from the keyring. Unlock it and disconnect again."_s, 30000);
    QCOMPARE(Keyring::connectionItems(), 1);
}

QTEST_GUILESS_MAIN(LockedKeyringTest)
#include "tst_lockedkeyring.moc"
