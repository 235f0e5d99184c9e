// Times the theme's work on the GUI thread for one piece of album art: from the downloaded bytes
// of a 640 × 640 JPEG to a swatch (decode, 40-pixel thumbnail, extraction), and extraction alone
// on a 40 × 40 image. Prints microseconds per run; the goal is under 2 ms for the whole path.
// Also times refusing a file whose header claims 40000 × 40000 (goal: under 1 ms, with no
// allocation of the full image).
#include "OversizedArt.h"
#include "theme/AlbumSwatch.h"
#include "theme/AlbumTheme.h"
#include "theme/Thumbnail.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr double goalMicroseconds = 2000;

// Art with the detail of a photograph: soft gradients, hard shapes and fine noise, so the JPEG
// decoder has real work to do.
QImage artwork(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, side, side);
    sky.setColorAt(0, QColor(230, 120, 40));
    sky.setColorAt(1, QColor(40, 30, 110));
    painter.fillRect(image.rect(), sky);
    // A fixed seed repeats the same draws at every start, so figures from separate runs are taken
    // on the same art.
    QRandomGenerator random(7);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 60; ++i) {
        const QPointF centre(random.bounded(side), random.bounded(side));
        // The upper bound is exclusive: at side 640 the radius falls in 20 to 159. side / 4 has to
        // be above 20, or the range is empty.
        QRadialGradient glow(centre, random.bounded(20, side / 4));
        glow.setColorAt(0, QColor::fromHsv(random.bounded(360), 200, 230, 180));
        glow.setColorAt(1, Qt::transparent);
        painter.setBrush(glow);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(centre, side / 4, side / 4);
    }
    painter.end();
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // One grain for all three channels shifts brightness more than hue. The clamp matters
            // because qRgb keeps only the low eight bits of a channel: 250 + 12 would wrap from
            // 262 to 6 and leave a dark speck.
            const int grain = random.bounded(-12, 13);
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    return image;
}

struct Figures {
    double min, median, mean, p95;
};

Figures measure(int runs, const std::function<void()> &work)
{
    // Unrecorded runs come first, so start-up costs such as cold caches stay out of the figures:
    // 51 of them for 500 runs, and at least one even when runs is below 10.
    for (int i = 0; i < runs / 10 + 1; ++i)
        work();
    std::vector<double> times;
    times.reserve(runs);
    QElapsedTimer clock;
    for (int i = 0; i < runs; ++i) {
        clock.start();
        work();
        times.push_back(clock.nsecsElapsed() / 1000.0);
    }
    std::sort(times.begin(), times.end());
    const double mean = std::accumulate(times.begin(), times.end(), 0.0) / runs;
    // Sorting turns these indexes into ranks: for 500 runs the median is entry 250 and p95 entry
    // 475. runs must be at least 1, or front() reads an empty vector.
    return {times.front(), times[runs / 2], mean, times[runs * 95 / 100]};
}

void print(const char *name, int runs, const Figures &f)
{
    std::printf("%-44s %6d runs  min %8.1f  median %8.1f  mean %8.1f  p95 %8.1f  µs\n", name, runs, f.min,
        f.median, f.mean, f.p95);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    artwork(640).save(&buffer, "JPEG", 90);
    buffer.close();
    // Decoded once outside the clock, to stop early if decoding fails and to give the extraction
    // timing a ready image.
    const QImage small = thumbnail(jpeg, AlbumTheme::thumbnailSide);
    if (small.isNull()) {
        std::fprintf(stderr, "the JPEG art could not be decoded\n");
        return 1;
    }
    std::printf("640 x 640 JPEG art: %lld bytes; thumbnail %d x %d\n", qlonglong(jpeg.size()), small.width(),
        small.height());

    // Results are added to a volatile, which the compiler has to read and write, so it cannot drop
    // the timed work as unused.
    volatile double sink = 0;
    const Figures full = measure(500, [&] {
        const AlbumSwatch swatch = AlbumSwatch::extract(thumbnail(jpeg, AlbumTheme::thumbnailSide));
        sink = sink + swatch.hue;
    });
    const Figures decode
        = measure(500, [&] { sink = sink + thumbnail(jpeg, AlbumTheme::thumbnailSide).width(); });
    const Figures extract = measure(5000, [&] { sink = sink + AlbumSwatch::extract(small).hue; });

    const QByteArray bomb = OversizedArt::jpeg({40000, 40000});
    rusage usage{};
    // ru_maxrss is a high-water mark that does not fall again. The baseline is therefore read
    // after the ordinary decodes have set their own peak and the oversized file is built, so only
    // growth beyond that counts.
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    const Figures refuse
        = measure(2000, [&] { sink = sink + thumbnail(bomb, AlbumTheme::thumbnailSide).width(); });
    getrusage(RUSAGE_SELF, &usage);
    const long peakGrowth = usage.ru_maxrss - peakBefore;

    print("bytes to swatch (decode, thumbnail, extract)", 500, full);
    print("  of which decode and thumbnail", 500, decode);
    print("extraction alone, 40 x 40", 5000, extract);
    std::printf("goal: bytes to swatch under %.0f µs (median): %s\n", goalMicroseconds,
        full.median < goalMicroseconds ? "met" : "NOT met");
    print("refuse a JPEG claiming 40000 x 40000", 2000, refuse);
    std::printf("  peak memory growth while refusing: %ld KiB\n", peakGrowth);
    // Linux gives ru_maxrss in KiB, so the limit is 64 MiB; at four bytes a pixel the full image
    // would take 40000 × 40000 × 4 bytes = 6.4 GB. A missed goal changes only the printed word,
    // not the exit status.
    std::printf("goal: refusal under 1000 µs (median), no full-size allocation: %s\n",
        refuse.median < 1000 && peakGrowth < 64 * 1024 ? "met" : "NOT met");
    return 0;
}
