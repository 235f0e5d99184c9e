/*
 * Runs AlbumTheme, along with the free functions for downloads and thumbnails, against a TLS
 * server owned by the test object. initTestCase() encodes two pictures and installs one handler
 * that maps each path to a kind of answer: good art, failures, slow or endless replies, and files
 * that are too large or claim to be. A test picks its case by URL, then checks the published
 * swatch, the number of cached entries and the server's log of requests. init() clears that log
 * before each test and each data row, so request counts start from zero.
 */
#include "OversizedArt.h"
#include "TlsServer.h"
#include "shared/Cancellation.h"
#include "theme/AlbumTheme.h"
#include "theme/ArtDownload.h"
#include "theme/Thumbnail.h"

#include <QBuffer>
#include <QCoroTask>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <sys/resource.h>

namespace {

// Whether save() worked is not reported: a format that cannot be written leaves the result empty,
// which initTestCase() checks for its two pictures. Quality -1 means the format's default.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// Album art of one colour with a black frame, as a picture file.
QByteArray art(QColor colour, const char *format, QSize size = {640, 640})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // The frame is an eighth of each side: 80 pixels at 640 × 640, leaving 480 × 480 of colour.
    // Black pixels do not count towards a swatch, so the frame should leave the result alone.
    painter.fillRect(
        image.rect().adjusted(size.width() / 8, size.height() / 8, -size.width() / 8, -size.height() / 8),
        colour);
    painter.end();
    return encoded(image, format, 90);
}

// The colour of the n-th of many distinct pieces of art.
QColor numbered(int n)
{
    // Hues lie 1/40 of a turn apart, so they are distinct for n from 0 to 39. The cache test goes
    // up to 32, which gives hue 0.8.
    return QColor::fromHsvF(float(n) / 40, 0.9f, 0.8f);
}

HttpReply image(QByteArray bytes, QByteArray type)
{
    return {200, std::move(bytes), std::move(type)};
}

// Leaves a margin because JPEG compression and scaling shift colours a little. Hue is compared
// without wrapping round, which suits the hues expected here (1/3, 2/3 and 0.8), all well clear of
// 0 and 1.
bool near(const AlbumSwatch &a, const AlbumSwatch &b)
{
    return std::abs(a.hue - b.hue) < 0.02 && std::abs(a.saturation - b.saturation) < 0.03;
}

const AlbumSwatch blue{2.0 / 3, 1};
const AlbumSwatch green{1.0 / 3, 0.75};

} // namespace

class AlbumThemeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void oversizedArtIsRefusedBeforeDecoding_data();
    void oversizedArtIsRefusedBeforeDecoding();
    void artLargerThanTheDownloadLimitIsNotRead();

    void startsAtTheFallback();
    void loadsArt_data();
    void loadsArt();
    void refusedUrlsShowTheFallbackWithoutFetching_data();
    void refusedUrlsShowTheFallbackWithoutFetching();
    void aCachedUrlPublishesWithoutFetchingOrPassingThroughTheFallback();
    void failuresLeaveTheFallbackAndAreFetchedAgain_data();
    void failuresLeaveTheFallbackAndAreFetchedAgain();
    void theThirtyThirdUrlEmptiesTheCache();
    void aCancelledLoadPublishesNothing();
    void aSupersededLoadPublishesNothing();
    void aThemeGoneDuringAFetchAbortsIt();
    void aTricklingHostIsGivenUpAtTheDeadline();
    void theArtClientIsReplacedOnlyOnceIdle();

    void thumbnail_data();
    void thumbnail();

private:
    QString url(const char *path) const { return m_server.baseUrl().toString() + QLatin1String(path); }
    // Loads url to the end, with a token nobody cancels.
    void loadAll(AlbumTheme &theme, const QString &address)
    {
        // waitFor() runs an event loop until the coroutine ends, so events are still handled while
        // the test waits here.
        QCoro::waitFor(theme.load(address, makeCancelToken()));
    }

    TlsServer m_server;
    // Both pictures are encoded once and then served unchanged, so a download can be compared with
    // m_greenPng byte for byte.
    QByteArray m_blueJpeg;
    QByteArray m_greenPng;
};

void AlbumThemeTest::initTestCase()
{
    QVERIFY(m_server.isListening());
    m_server.trustInThisProcess();

    m_blueJpeg = art(QColor(0, 0, 255), "JPEG");
    m_greenPng = art(QColor::fromHsvF(1.0f / 3, 0.75f, 0.8f), "PNG");
    QVERIFY(!m_blueJpeg.isEmpty() && !m_greenPng.isEmpty());

    m_server.setHandler([this](const HttpRequest &request) -> HttpReply {
        const QByteArray path = request.path;
        if (path == "/blue.jpg")
            return image(m_blueJpeg, "image/jpeg");
        if (path == "/green.png")
            return image(m_greenPng, "image/png");
        // The number starts after the five characters of the prefix: /art/32 is answered with a
        // picture in the colour numbered(32).
        if (path.startsWith("/art/"))
            return image(art(numbered(path.mid(5).toInt()), "PNG", {60, 60}), "image/png");
        // An answer after 1.5 seconds leaves time to cancel or overtake the load. The tests that
        // use it wait 2 seconds afterwards, so a late answer would still be noticed.
        if (path == "/slow.jpg") {
            HttpReply reply = image(m_blueJpeg, "image/jpeg");
            reply.delayMs = 1500;
            return reply;
        }
        if (path == "/trickle.png") { // a byte every 200 ms: the whole image would take minutes
            HttpReply reply = image(m_greenPng, "image/png");
            reply.trickleMs = 200;
            return reply;
        }
        if (path == "/held.jpg") {
            HttpReply reply;
            reply.neverReply = true;
            return reply;
        }
        if (path == "/server-error.png")
            return {500, "failed", "text/plain"};
        if (path == "/text.png")
            return {200, "<html>no picture here</html>", "text/html"};
        if (path == "/empty.png")
            return {200, {}, "image/png"};
        if (path == "/padded.png") // an image file past the download limit: the image, then padding
            return image(m_greenPng + QByteArray(9 * 1024 * 1024, '\0'), "image/png");
        if (path == "/bomb.jpg")
            return image(OversizedArt::jpeg({40000, 40000}), "image/jpeg");
        // The first 40 bytes begin like a JPEG but end long before any picture data.
        if (path == "/truncated.jpg")
            return image(m_blueJpeg.left(40), "image/jpeg");
        return {404, "not found", "text/plain"};
    });
}

void AlbumThemeTest::init()
{
    m_server.clearRequests();
}

void AlbumThemeTest::oversizedArtIsRefusedBeforeDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("progressive JPEG, 40000 x 40000") << OversizedArt::jpeg({40000, 40000});
    QTest::newRow("PNG, 40000 x 40000") << OversizedArt::png({40000, 40000});
    // The limit is on pixels, not on sides: 5000 × 5000 is 25,000,000, this row claims 25,005,000,
    // and the next one is a single pixel over.
    QTest::newRow("JPEG one row past the limit") << OversizedArt::jpeg({5000, 5001});
    QTest::newRow("PNG, 1 x 25000001") << OversizedArt::png({1, 25'000'001});
    // Qt's GIF decoder fills the whole logical screen, whatever the file holds.
    QTest::newRow("GIF, 5000 x 5000") << OversizedArt::gif({5000, 5000}, {5000, 5000});
    // GIF has a lower limit of 2048 × 2048. The case exactly at it is in thumbnail_data(), where
    // it has to succeed.
    QTest::newRow("GIF one column past the full-decode limit") << OversizedArt::gif({2049, 2048}, {1, 1});
    // Qt reports the frame's size for this one, and still decodes into the screen.
    QTest::newRow("GIF, a 1 x 1 frame on a 5000 x 5000 screen") << OversizedArt::gif({5000, 5000}, {1, 1});
}

void AlbumThemeTest::oversizedArtIsRefusedBeforeDecoding()
{
    QFETCH(QByteArray, bytes);
    // ru_maxrss is the process's peak so far, in KiB on Linux. A peak does not fall again, so
    // memory that a decoder takes and releases still shows in the second reading.
    auto peakKiB = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    const long before = peakKiB();
    // The leading :: is needed because this class has a slot called thumbnail() that hides the
    // free function.
    QVERIFY(::thumbnail(bytes, AlbumTheme::thumbnailSide).isNull());
    QVERIFY(coverImage(bytes, {96, 96}).isNull());
    // Decoding the claimed size would take gigabytes.
    QVERIFY2(peakKiB() - before < 64 * 1024, "the decoder was given the image");
}

void AlbumThemeTest::artLargerThanTheDownloadLimitIsNotRead()
{
    AlbumTheme theme;
    loadAll(theme, url("/padded.png"));
    // The PNG in front of the padding is complete, and a decoder can stop at its end, so the
    // fallback here comes from the download's size. Like other failures, it must not take up a
    // cache entry.
    QCOMPARE(theme.swatch(), AlbumSwatch::fallback());
    QCOMPARE(theme.cachedCount(), 0);
    // The same image without the padding is read as usual.
    loadAll(theme, url("/green.png"));
    QVERIFY(near(theme.swatch(), green));
}

void AlbumThemeTest::startsAtTheFallback()
{
    const AlbumTheme theme;
    QVERIFY(theme.swatch() == AlbumSwatch::fallback());
    QCOMPARE(theme.accent(), AlbumSwatch::fallback().accent());
    QCOMPARE(theme.background(), AlbumSwatch::fallback().background());
    QCOMPARE(theme.cachedCount(), 0);
}

void AlbumThemeTest::loadsArt_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<AlbumSwatch>("expected");
    QTest::newRow("JPEG") << "/blue.jpg" << blue;
    QTest::newRow("PNG") << "/green.png" << green;
}

void AlbumThemeTest::loadsArt()
{
    QFETCH(QString, path);
    QFETCH(AlbumSwatch, expected);
    AlbumTheme theme;
    QSignalSpy changes(&theme, &AlbumTheme::swatchChanged);

    loadAll(theme, url(path.toLatin1()));

    QVERIFY2(near(theme.swatch(), expected),
        qPrintable(
            QStringLiteral("hue %1 saturation %2").arg(theme.swatch().hue).arg(theme.swatch().saturation)));
    // A new theme already shows the fallback, so going to it at the start of the load changes
    // nothing and emits nothing. The one signal is for the art.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(theme.accent(), theme.swatch().accent());
    QCOMPARE(theme.background(), theme.swatch().background());
    QCOMPARE(m_server.requestCount(), 1);
    QCOMPARE(m_server.requests().first().method, "GET");
    QCOMPARE(m_server.requests().first().path, path.toLatin1());
    QCOMPARE(theme.cachedCount(), 1);
}

void AlbumThemeTest::refusedUrlsShowTheFallbackWithoutFetching_data()
{
    QTest::addColumn<QString>("address");
    const QString green = url("/green.png");
    QTest::newRow("empty") << QString();
    QTest::newRow("http") << QString(green).replace(QLatin1String("https:"), QLatin1String("http:"));
    // QUrl lower-cases the scheme when it parses an address, so to refuse this row and the next
    // the text has to be checked as it was given.
    QTest::newRow("scheme in capitals")
        << QString(green).replace(QLatin1String("https:"), QLatin1String("HTTPS:"));
    QTest::newRow("scheme capitalised")
        << QString(green).replace(QLatin1String("https:"), QLatin1String("Https:"));
    QTest::newRow("no scheme") << QString(green).remove(QLatin1String("https:"));
    // The scheme is right, but the bracket of the IPv6 host is not closed.
    QTest::newRow("does not parse") << QStringLiteral("https://[::1/art.png");
    QTest::newRow("file") << QStringLiteral("file:///tmp/art.png");
}

void AlbumThemeTest::refusedUrlsShowTheFallbackWithoutFetching()
{
    QFETCH(QString, address);
    AlbumTheme theme;
    // Starting from green makes the fallback visible as a change. It also puts one entry in the
    // cache, so the count of 1 at the end shows that the refused address was not added.
    loadAll(theme, url("/green.png"));
    QVERIFY(near(theme.swatch(), green));
    m_server.clearRequests();

    // No fetch, so the fallback shows as soon as load() returns.
    QCoro::Task<void> load = theme.load(address, makeCancelToken());
    QVERIFY(theme.swatch() == AlbumSwatch::fallback());
    QCoro::waitFor(std::move(load));
    // Gives a stray request time to reach the server before the count is read.
    QTest::qWait(50);
    QCOMPARE(m_server.requestCount(), 0);
    QCOMPARE(theme.cachedCount(), 1);
}

void AlbumThemeTest::aCachedUrlPublishesWithoutFetchingOrPassingThroughTheFallback()
{
    AlbumTheme theme;
    loadAll(theme, url("/green.png"));
    // Blue is loaded second so that the theme is not already showing green when the cached address
    // comes round again.
    loadAll(theme, url("/blue.jpg"));
    // A separate theme starts with an empty cache and downloads the same bytes, which gives the
    // exact swatch to compare with; near() would allow a margin.
    const AlbumSwatch greenSwatch = [&] {
        AlbumTheme other;
        loadAll(other, url("/green.png"));
        return other.swatch();
    }();
    m_server.clearRequests();

    QList<AlbumSwatch> seen;
    // Records what a listener sees during the signal, so the new swatch has to be in place before
    // it is emitted. A fallback shown on the way would appear as an extra entry.
    connect(&theme, &AlbumTheme::swatchChanged, this, [&] { seen.append(theme.swatch()); });
    QCoro::Task<void> load = theme.load(url("/green.png"), makeCancelToken());
    QVERIFY(theme.swatch() == greenSwatch); // at once: no suspension on a hit
    QCoro::waitFor(std::move(load));

    QCOMPARE(seen.size(), 1);
    QVERIFY(seen.first() == greenSwatch);
    QCOMPARE(m_server.requestCount(), 0);
}

void AlbumThemeTest::failuresLeaveTheFallbackAndAreFetchedAgain_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("404") << url("/missing.png");
    QTest::newRow("500") << url("/server-error.png");
    QTest::newRow("not an image") << url("/text.png");
    QTest::newRow("empty body") << url("/empty.png");
    QTest::newRow("cut-off JPEG") << url("/truncated.jpg");
}

void AlbumThemeTest::failuresLeaveTheFallbackAndAreFetchedAgain()
{
    QFETCH(QString, address);
    AlbumTheme theme;
    loadAll(theme, url("/blue.jpg"));
    QVERIFY(near(theme.swatch(), blue));
    m_server.clearRequests();

    QSignalSpy changes(&theme, &AlbumTheme::swatchChanged);
    loadAll(theme, address);
    QVERIFY(theme.swatch() == AlbumSwatch::fallback());
    QCOMPARE(changes.count(), 1); // the fallback before fetching, nothing after
    // The one entry is blue; the failed address was not stored.
    QCOMPARE(theme.cachedCount(), 1);
    QCOMPARE(m_server.requestCount(), 1);

    // Since the failure is not remembered, loading the same address again asks the server again
    // and takes the count to 2.
    loadAll(theme, address);
    QCOMPARE(m_server.requestCount(), 2);
    QVERIFY(theme.swatch() == AlbumSwatch::fallback());
}

void AlbumThemeTest::theThirtyThirdUrlEmptiesTheCache()
{
    AlbumTheme theme;
    const auto numberedUrl = [this](int n) { return url("/art/") + QString::number(n); };
    // Numbers 0 to 31 fill the cache to its limit, with one request each.
    for (int n = 0; n < AlbumTheme::cacheLimit; ++n)
        loadAll(theme, numberedUrl(n));
    QCOMPARE(theme.cachedCount(), 32);
    QCOMPARE(m_server.requestCount(), 32);

    // A hit on a full cache keeps it.
    loadAll(theme, numberedUrl(5));
    QCOMPARE(theme.cachedCount(), 32);
    QCOMPARE(m_server.requestCount(), 32);

    // The 33rd address does not push out a single old entry: all 32 go and only its own is left.
    // This is also the 33rd request.
    loadAll(theme, numberedUrl(32));
    QCOMPARE(theme.cachedCount(), 1);
    const AlbumSwatch thirtyThird = theme.swatch();
    QVERIFY(near(thirtyThird, {0.8, 0.9}));

    // Number 0 was dropped with the others, so it is fetched again as request 34 and joins number
    // 32 in the cache. Number 32 is then still a hit and leaves the count at 34.
    loadAll(theme, numberedUrl(0));
    QCOMPARE(m_server.requestCount(), 34);
    QCOMPARE(m_server.requests().last().path, "/art/0");
    QCOMPARE(theme.cachedCount(), 2);

    loadAll(theme, numberedUrl(32));
    QCOMPARE(m_server.requestCount(), 34);
    QVERIFY(theme.swatch() == thirtyThird);
}

void AlbumThemeTest::aCancelledLoadPublishesNothing()
{
    AlbumTheme theme;
    loadAll(theme, url("/green.png"));
    QSignalSpy changes(&theme, &AlbumTheme::swatchChanged);

    const CancelToken token = makeCancelToken();
    QCoro::Task<void> slow = theme.load(url("/slow.jpg"), token);
    QCOMPARE(changes.count(), 1); // the fallback while the art loads
    // The first request was for green. Waiting for the second makes sure the fetch is under way
    // when the token is cancelled.
    QTRY_COMPARE(m_server.requestCount(), 2);
    token->cancel();
    QCoro::waitFor(std::move(slow));
    QTest::qWait(2000); // past the moment the server answers

    QCOMPARE(changes.count(), 1);
    QVERIFY(theme.swatch() == AlbumSwatch::fallback());
    // The one entry is green; the cancelled art was not stored.
    QCOMPARE(theme.cachedCount(), 1);
}

void AlbumThemeTest::aSupersededLoadPublishesNothing()
{
    // The caller of the slow load never cancels it; the newer load alone must win.
    AlbumTheme theme;
    QCoro::Task<void> slow = theme.load(url("/slow.jpg"), makeCancelToken());
    QTRY_COMPARE(m_server.requestCount(), 1);
    loadAll(theme, url("/green.png"));
    const AlbumSwatch newer = theme.swatch();
    QVERIFY(near(newer, green));

    // The older load may end before its answer is due, so the test also waits past the server's
    // 1.5 seconds. A cache count of 1 then shows that its art was neither published nor stored.
    QCoro::waitFor(std::move(slow));
    QTest::qWait(2000);
    QVERIFY(theme.swatch() == newer);
    QCOMPARE(theme.cachedCount(), 1);
}

void AlbumThemeTest::aThemeGoneDuringAFetchAbortsIt()
{
    // The server never answers: only an aborted fetch lets the load end.
    auto *theme = new AlbumTheme;
    bool ended = false;
    // The task and the flag are parameters, not captures, because a coroutine's frame keeps its
    // parameters but not the lambda object it was started from. The flag is held by reference and
    // has to outlive the coroutine.
    const auto watch = [](QCoro::Task<void> load, bool &done) -> QCoro::Task<void> {
        co_await std::move(load);
        done = true;
    };
    QCoro::Task<void> watched = watch(theme->load(url("/held.jpg"), makeCancelToken()), ended);
    // The theme is deleted only after the request has reached the server, so there is a fetch in
    // flight to abort.
    QTRY_COMPARE(m_server.requestCount(), 1);
    QVERIFY(!ended);
    delete theme;
    QTRY_VERIFY(ended);
}

void AlbumThemeTest::aTricklingHostIsGivenUpAtTheDeadline()
{
    // Bytes keep coming, so the client's transfer time-out (which counts silence) never fires.
    QVERIFY(m_greenPng.size() * 200 > 60'000);
    // The outer optional says whether the download has ended, the inner one whether it brought any
    // bytes. A failed download is therefore an outer value that holds nullopt.
    std::optional<std::optional<QByteArray>> result;
    const auto watch = [](QCoro::Task<std::optional<QByteArray>> download,
                           std::optional<std::optional<QByteArray>> &into) -> QCoro::Task<void> {
        into = co_await std::move(download);
    };
    // At one byte every 200 ms, a picture of more than 300 bytes takes over a minute. That is
    // longer than the 30 seconds allowed below, so the wait cannot be ended by a complete
    // download.
    QCoro::Task<void> watched
        = watch(downloadArt(QUrl(url("/trickle.png")), makeCancelToken(), std::chrono::seconds(2)), result);
    // Far past the two-second deadline, far short of the whole trickle.
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30'000);
    QCOMPARE(*result, std::nullopt);
}

// Each client keeps the TLS sessions of its connections; a new one every so many downloads keeps
// that bounded, and replacing one must never abort a download it still runs.
void AlbumThemeTest::theArtClientIsReplacedOnlyOnceIdle()
{
    using Result = std::optional<std::optional<QByteArray>>;
    const auto watch = [](QCoro::Task<std::optional<QByteArray>> download,
                           Result &into) -> QCoro::Task<void> { into = co_await std::move(download); };
    const auto fetchGreen = [&] {
        Result result;
        QCoro::Task<void> watched = watch(downloadArt(QUrl(url("/green.png")), makeCancelToken()), result);
        // The marker text equals neither the picture nor nullopt, so a time-out can be told from a
        // failed download in the test's output.
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 10'000))
            return std::optional<QByteArray>(QByteArrayLiteral("(timed out)"));
        return result.value_or(std::nullopt);
    };
    const std::optional<QByteArray> green = m_greenPng;

    // Started first, so that one download is unfinished all through the loop below.
    const CancelToken holding = makeCancelToken();
    Result held;
    QCoro::Task<void> heldTask = watch(downloadArt(QUrl(url("/held.jpg")), holding), held);
    // This is a running total that downloads in earlier tests may have raised, so only changes
    // from here on are compared.
    const int clients = artClientsMade();
    // Twice the quota, so a replacement falls due within the loop. While the held download runs,
    // the total must stay where it was.
    for (int n = 0; n < 2 * artDownloadsPerClient; ++n)
        QCOMPARE(fetchGreen(), green);
    QCOMPARE(artClientsMade(), clients);
    QVERIFY(!held.has_value());

    // Cancelling ends the held download, after which nothing is running. The next download is then
    // the one that brings in a new client, and only one.
    holding->cancel();
    QTRY_VERIFY(held.has_value());
    QCOMPARE(*held, std::nullopt);
    QCOMPARE(fetchGreen(), green);
    QCOMPARE(artClientsMade(), clients + 1);
}

void AlbumThemeTest::thumbnail_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("expected");

    // One flat colour, the same that gif() uses by default, so thumbnail() can check the middle
    // pixel in the same way for each format.
    const auto plain = [](QSize size, const char *format) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(200, 30, 90));
        return encoded(image, format);
    };
    // The longer side is brought down to 40 and the other follows in proportion: 640 × 480 becomes
    // 40 × 30, and 300 × 1200 becomes 10 × 40.
    QTest::newRow("JPEG 640 × 640") << plain({640, 640}, "JPEG") << QSize(40, 40);
    QTest::newRow("PNG 640 × 480") << plain({640, 480}, "PNG") << QSize(40, 30);
    QTest::newRow("JPEG 300 × 1200") << plain({300, 1200}, "JPEG") << QSize(10, 40);
    // In proportion the height would be 10 × 40/2000 = 0.2, which rounds to nothing, so it is held
    // at 1.
    QTest::newRow("a sliver keeps a pixel") << plain({2000, 10}, "PNG") << QSize(40, 1);
    QTest::newRow("small art is not enlarged") << plain({30, 12}, "PNG") << QSize(30, 12);
    QTest::newRow("BMP") << plain({100, 100}, "BMP") << QSize(40, 40);
    // The frame covers only the first pixel, so the middle that thumbnail() checks comes from the
    // screen's background.
    QTest::newRow("GIF at the full-decode limit") << OversizedArt::gif({2048, 2048}, {1, 1}) << QSize(40, 40);
    QTest::newRow("GIF with no screen size, sized by its frame")
        << OversizedArt::gif({0, 0}, {1, 1}) << QSize(1, 1);
    QTest::newRow("not an image") << QByteArray("hello") << QSize(0, 0);
    QTest::newRow("nothing") << QByteArray() << QSize(0, 0);
}

void AlbumThemeTest::thumbnail()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, expected);
    const QImage made = ::thumbnail(bytes, AlbumTheme::thumbnailSide);
    // A null QImage has size 0 × 0, which is what the rows without a picture expect.
    QCOMPARE(made.size(), expected);
    if (!made.isNull()) {
        const QColor middle = made.pixelColor(made.width() / 2, made.height() / 2);
        QVERIFY2(std::abs(middle.red() - 200) < 12 && std::abs(middle.green() - 30) < 12
                && std::abs(middle.blue() - 90) < 12,
            qPrintable(middle.name()));
    }
}

// A core application is enough: the tests need an event loop and image code, but no window.
QTEST_GUILESS_MAIN(AlbumThemeTest)
#include "tst_albumtheme.moc"
