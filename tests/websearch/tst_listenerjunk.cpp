#include "Browser.h"
#include "SpotifyServices.h"
#include "websearch/Account.h"
#include "websearch/SecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Whatever else on this machine connects to the loopback listener while a sign-in waits: the
// kept requests of the callback reader's fuzz corpus, cut at every length, grown far past the one
// chunk that is read, and connections that send part of a request or nothing. The listener
// answers nothing but its fixed 400 reply (none of them carries this sign-in's state) or nothing
// at all, and the sign-in still completes afterwards.
class ListenerJunkTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void junkGetsTheFixedRefusalOrNothing_data();
    void junkGetsTheFixedRefusalOrNothing();
    void halfRequestsAndHangUps();
    void cleanupTestCase();

private:
    std::unique_ptr<SpotifyServices> m_services;
    std::unique_ptr<Browser> m_browser;
    std::unique_ptr<Account> m_account;
};

void ListenerJunkTest::initTestCase()
{
    QCoreApplication::setOrganizationName(u"Quillo"_s);
    QCoreApplication::setApplicationName(u"Quillo"_s);
    SecretStore::remove();
    m_services = std::make_unique<SpotifyServices>();
    m_services->server().trustInThisProcess();
    m_browser = std::make_unique<Browser>();
    m_account = std::make_unique<Account>(m_services->baseUrl());
    startSignIn(*m_account, *m_services, *m_browser);
    QVERIFY(m_account->authorizing());
}

void ListenerJunkTest::junkGetsTheFixedRefusalOrNothing_data()
{
    QTest::addColumn<QByteArray>("request");
    const QDir corpus(QStringLiteral(QUILLO_CALLBACK_CORPUS));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    QVERIFY(!names.isEmpty());
    for (const QString &name : names) {
        QFile file(corpus.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray kept = file.readAll();
        for (qsizetype length = 1; length < kept.size(); length += 5)
            QTest::addRow("%s cut at %d", qPrintable(name), int(length)) << kept.left(length);
        QTest::addRow("%s", qPrintable(name)) << kept;
        QTest::addRow("%s, then 300,000 bytes more", qPrintable(name)) << kept + QByteArray(300'000, 'A');
    }
    QByteArray everyByte(256, Qt::Uninitialized);
    for (int byte = 0; byte < 256; ++byte)
        everyByte[byte] = char(byte);
    QTest::newRow("every byte") << everyByte;
    QTest::newRow("no line end in 64 KiB") << QByteArray(64 * 1024, 'G');
}

void ListenerJunkTest::junkGetsTheFixedRefusalOrNothing()
{
    QFETCH(QByteArray, request);
    const Browser::Answer answer = Browser::send(request);
    QVERIFY(answer.connected);
    QVERIFY(answer.closed);
    if (!answer.bytes.isEmpty())
        QCOMPARE(answer.bytes, bad);
    QVERIFY(m_account->authorizing());
}

void ListenerJunkTest::halfRequestsAndHangUps()
{
    for (int i = 0; i < 20; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), 43821);
        QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
        if (i % 2)
            socket.write(QByteArray("GET /callback?state=").left(i));
        QVERIFY(socket.waitForBytesWritten(1000) || i % 2 == 0);
        socket.abort();
    }
    QVERIFY(m_account->authorizing());
}

void ListenerJunkTest::cleanupTestCase()
{
    // The sign-in survived all of it.
    QVERIFY(m_account->authorizing());
    const QByteArray state = m_browser->state().toLatin1();
    QCOMPARE(Browser::get("/callback?state=" + state + "&code=" + m_services->code.toLatin1()).bytes, ok);
    QTRY_VERIFY(m_account->connected());
    QCOMPARE(m_services->refusals(), QStringList());
    m_account->disconnect();
}

QTEST_MAIN(ListenerJunkTest)
#include "tst_listenerjunk.moc"
