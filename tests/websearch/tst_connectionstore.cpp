#include "Keyring.h"
#include "websearch/Account.h"
#include "websearch/Constants.h"
#include "websearch/Search.h"
#include "websearch/SecretStore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <glib.h>

using namespace Qt::StringLiterals;

// The stored connection against the session's real gnome-keyring: the item under service
// "local.spotify-quillo" and account "refresh", the restore at launch, storing and disconnecting.
class ConnectionStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void constructionReadsTheClientID();
    void restore_data();
    void restore();
    void storedTokenComesBackAtTheNextLaunch();
    void storeReplacesEveryItem();
    void disconnectForgetsEverythingButTheClientID();
    void disconnectWhileDisconnectedStillClears();
    void restoreOvertakenByDisconnectIsDropped();
    void callsLeaveNothingOnTheThreadsMainContext_data();
    void callsLeaveNothingOnTheThreadsMainContext();

private:
    // Lets a restore run to its end: its result is applied in the event loop after the read.
    static void settle() { QTest::qWait(300); }
};

void ConnectionStoreTest::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quillo"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillo"));
    QVERIFY2(Keyring::connectionItems() >= 0, "no Secret Service on the session bus");
}

void ConnectionStoreTest::init()
{
    SecretStore::remove();
    QCOMPARE(Keyring::connectionItems(), 0);
    QSettings(QStringLiteral("Quillo"), QStringLiteral("Quillo")).clear();
}

void ConnectionStoreTest::constructionReadsTheClientID()
{
    QCOMPARE(Account().clientID(), QString());
    QSettings(QStringLiteral("Quillo"), QStringLiteral("Quillo"))
        .setValue(QStringLiteral("clientID"), u"abc"_s);
    Account account;
    Search search(&account);
    QCOMPARE(account.clientID(), u"abc"_s);
    QVERIFY(!account.connected());
    QCOMPARE(search.message(), QString());
    QVERIFY(!search.loading());
    QVERIFY(!account.authorizing());
    QVERIFY(search.songs()->songs().isEmpty());
    QCOMPARE(Account::redirect, u"http://127.0.0.1:43821/callback"_s);
}

void ConnectionStoreTest::restore_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QByteArray>("secret");
    QTest::addColumn<bool>("connected");

    QTest::newRow("no item") << false << QByteArray() << false;
    QTest::newRow("item with empty data") << true << QByteArray() << false;
    QTest::newRow("readable item") << true << QByteArray("refresh-1") << true;
    QTest::newRow("non-ASCII token") << true << u"tök€n"_s.toUtf8() << true;
    QTest::newRow("data that is not UTF-8") << true << QByteArray("tok\xff\xfe") << false;
}

void ConnectionStoreTest::restore()
{
    QFETCH(bool, stored);
    QFETCH(QByteArray, secret);
    QFETCH(bool, connected);
    if (stored)
        QVERIFY(SecretStore::add(secret.toStdString()));

    Account account;
    Search search(&account);
    QSignalSpy messages(&search, &Search::messageChanged);
    account.restoreConnection();
    QVERIFY(!account.connected()); // the read happens in the background
    if (connected)
        QTRY_VERIFY(account.connected());
    settle();
    QCOMPARE(account.connected(), connected);
    QCOMPARE(search.message(), QString());
    QCOMPARE(messages.count(), 0);
    QCOMPARE(Keyring::connectionItems(), stored ? 1 : 0); // reading changes nothing
}

void ConnectionStoreTest::storedTokenComesBackAtTheNextLaunch()
{
    {
        Account first;
        QCOMPARE(QCoro::waitFor(first.storeRefresh(u"refresh-7"_s)), std::nullopt);
    }
    QCOMPARE(Keyring::connectionItems(), 1);
    const SecretStore::Reading reading = SecretStore::read();
    QCOMPARE(reading.status, SecretStore::success);
    QVERIFY(reading.secret == "refresh-7");

    Account next;
    next.restoreConnection();
    QTRY_VERIFY(next.connected());
}

void ConnectionStoreTest::storeReplacesEveryItem()
{
    // Two items with the identity, as an older failed store could leave them.
    QVERIFY(SecretStore::add("stray-1"));
    QVERIFY(SecretStore::add("stray-2"));
    Account account;
    QCOMPARE(QCoro::waitFor(account.storeRefresh(u"one"_s)), std::nullopt);
    QCOMPARE(Keyring::connectionItems(), 1);
    QCOMPARE(QCoro::waitFor(account.storeRefresh(u"two"_s)), std::nullopt);
    QCOMPARE(Keyring::connectionItems(), 1);
    QVERIFY(SecretStore::read().secret == "two");
}

void ConnectionStoreTest::disconnectForgetsEverythingButTheClientID()
{
    QSettings(QStringLiteral("Quillo"), QStringLiteral("Quillo"))
        .setValue(QStringLiteral("clientID"), u"kept"_s);
    QVERIFY(SecretStore::add("refresh-1"));
    Account account;
    Search search(&account);
    account.restoreConnection();
    QTRY_VERIFY(account.connected());

    QSignalSpy connectedChanges(&account, &Account::connectedChanged);
    account.disconnect();
    QVERIFY(!account.connected());
    QCOMPARE(connectedChanges.count(), 1);
    QVERIFY(!account.authorizing());
    QVERIFY(!search.loading());
    QCOMPARE(search.message(), QString());
    QTRY_COMPARE(Keyring::connectionItems(), 0);
    QCOMPARE(account.clientID(), u"kept"_s);
    QCOMPARE(QSettings(QStringLiteral("Quillo"), QStringLiteral("Quillo"))
                 .value(QStringLiteral("clientID"))
                 .toString(),
        u"kept"_s);

    // Nothing comes back at the next launch.
    Account next;
    Search nextSearch(&next);
    next.restoreConnection();
    settle();
    QVERIFY(!next.connected());
    QCOMPARE(nextSearch.message(), QString());
}

void ConnectionStoreTest::disconnectWhileDisconnectedStillClears()
{
    Account account;
    Search search(&account);
    // Items that appeared behind the program's back are still removed, every one of them.
    QVERIFY(SecretStore::add("stray-1"));
    QVERIFY(SecretStore::add("stray-2"));
    account.disconnect();
    QTRY_COMPARE(Keyring::connectionItems(), 0);
    settle();
    QCOMPARE(search.message(), QString());
    QVERIFY(!account.connected());
}

void ConnectionStoreTest::restoreOvertakenByDisconnectIsDropped()
{
    for (int round = 0; round < 5; ++round) {
        QVERIFY(SecretStore::add("refresh-1"));
        Account account;
        Search search(&account);
        account.restoreConnection();
        account.disconnect();
        settle();
        QVERIFY(!account.connected());
        QCOMPARE(search.message(), QString());
    }
}

void ConnectionStoreTest::callsLeaveNothingOnTheThreadsMainContext_data()
{
    QTest::addColumn<std::function<void()>>("call");

    QTest::newRow("read") << std::function<void()>([] { SecretStore::read(); });
    QTest::newRow("add") << std::function<void()>([] { SecretStore::add("refresh-1"); });
    QTest::newRow("replace") << std::function<void()>([] { SecretStore::replace("refresh-2"); });
    QTest::newRow("remove") << std::function<void()>([] { SecretStore::remove(); });
}

// The calls run on a thread of Qt's whose event loop never runs, as the connection store's secret
// thread runs them. Whatever they left queued on that thread's main context would never run, and
// what it was to free would leak if the thread ended.
void ConnectionStoreTest::callsLeaveNothingOnTheThreadsMainContext()
{
    QFETCH(std::function<void()>, call);
    QVERIFY(SecretStore::add("refresh-0"));
    // Atomic: QThread::wait() hands them over under a lock ThreadSanitizer does not see.
    std::atomic<bool> idleBefore = false;
    std::atomic<bool> idleAfter = false;
    const std::unique_ptr<QThread> thread(QThread::create([&] {
        GMainContext *context = g_main_context_ref_thread_default();
        // What Qt queued there on its own when the thread started.
        while (g_main_context_iteration(context, false)) { }
        idleBefore = !g_main_context_pending(context);
        call();
        idleAfter = !g_main_context_pending(context);
        g_main_context_unref(context);
    }));
    thread->start();
    QVERIFY(thread->wait(10'000));
    QVERIFY(idleBefore);
    QVERIFY(idleAfter);
}

QTEST_GUILESS_MAIN(ConnectionStoreTest)
#include "tst_connectionstore.moc"
