/*
 * Checks when ThemeTask fetches artwork for its AlbumTheme, judged by the requests the server
 * counts and the swatch the theme ends with. Each test gets a new server, then sets theme and
 * artwork in its own order around componentComplete(). That order matters: nothing is fetched
 * before completion, and afterwards the artwork set last decides the swatch.
 */
#include "PngBytes.h"
#include "TlsServer.h"
#include "interface/ThemeTask.h"
#include "theme/AlbumTheme.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The shell's theme task against art served over real TLS: one load per artwork, and a newer
// artwork wins over a slower older one.
class ThemeTaskTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sameArtworkAgainLoadsNothing();
    void newerArtworkWinsOverASlowerOlderOne();
    void loadsOnlyOnceComplete();

private:
    // The path is appended as it is, so it must bring its own leading slash.
    QString url(const QString &path) const { return m_server->baseUrl().toString() + path; }
    // The swatch a theme of its own shows for the art at path.
    AlbumSwatch swatchOf(const QString &path);

    std::unique_ptr<TlsServer> m_server;
};

namespace {

constexpr int patience = 10'000;

} // namespace

void ThemeTaskTest::init()
{
    m_server = std::make_unique<TlsServer>();
    m_server->trustInThisProcess();
    m_server->setHandler([red = plainPng(QColor(200, 30, 30)), blue = plainPng(QColor(30, 60, 200))](
                             const HttpRequest &request) {
        if (request.path == "/red.png")
            return HttpReply{200, red, "image/png"};
        // The same picture as /red.png, held back by 1200 ms. The 1500 ms wait in
        // newerArtworkWinsOverASlowerOlderOne() must stay longer than this.
        if (request.path == "/slow-red.png")
            return HttpReply{200, red, "image/png", 1200};
        if (request.path == "/blue.png")
            return HttpReply{200, blue, "image/png"};
        return HttpReply{404, "none", "text/plain"};
    });
}

AlbumSwatch ThemeTaskTest::swatchOf(const QString &path)
{
    AlbumTheme theme;
    // Keeps the event loop running until the load ends. The load counts as a request on the shared
    // server.
    QCoro::waitFor(theme.load(url(path), makeCancelToken()));
    return theme.swatch();
}

void ThemeTaskTest::sameArtworkAgainLoadsNothing()
{
    AlbumTheme theme;
    ThemeTask task;
    task.setTheme(&theme);
    task.setArtwork(url(u"/red.png"_s));
    task.componentComplete();
    QTRY_VERIFY_WITH_TIMEOUT(!(theme.swatch() == AlbumSwatch::fallback()), patience);
    QCOMPARE(m_server->requestCount(), 1);

    // The player writes the same artwork on every poll.
    QSignalSpy changes(&theme, &AlbumTheme::swatchChanged);
    for (int i = 0; i < 3; ++i)
        task.setArtwork(url(u"/red.png"_s));
    // That nothing happens can't be waited for, so a fixed pause gives an unwanted load time to
    // reach the server.
    QTest::qWait(200);
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(changes.size(), 0);
}

void ThemeTaskTest::newerArtworkWinsOverASlowerOlderOne()
{
    const AlbumSwatch blue = swatchOf(u"/blue.png"_s);
    // Without this, the request made for the expected swatch would satisfy the wait for one
    // request below, before the slow art had been asked for.
    m_server->clearRequests();

    AlbumTheme theme;
    ThemeTask task;
    task.setTheme(&theme);
    task.componentComplete();
    task.setArtwork(url(u"/slow-red.png"_s));
    // Makes sure the older load is under way before blue replaces it; otherwise there might be no
    // race to test.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(), 1, patience);
    task.setArtwork(url(u"/blue.png"_s));
    QTRY_COMPARE_WITH_TIMEOUT(theme.swatch(), blue, patience);
    // Long after the slow red art would have come.
    QTest::qWait(1500);
    QCOMPARE(theme.swatch(), blue);
}

void ThemeTaskTest::loadsOnlyOnceComplete()
{
    AlbumTheme theme;
    ThemeTask task;
    task.setArtwork(url(u"/red.png"_s));
    task.setTheme(&theme);
    task.setArtwork(url(u"/blue.png"_s));
    QTest::qWait(200);
    QCOMPARE(m_server->requestCount(), 0);
    task.componentComplete();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(), 1, patience);
    // Red was replaced before completion, so the first request is already for blue.
    QCOMPARE(m_server->requests().constFirst().path, QByteArray("/blue.png"));
}

QTEST_GUILESS_MAIN(ThemeTaskTest)
#include "tst_themetask.moc"
