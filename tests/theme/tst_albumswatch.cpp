/*
 * Checks how a picture is boiled down to one hue and one saturation, and how two display colours
 * follow from them. Images with known contents go through AlbumSwatch::extract(), and plain
 * numbers go through fromRgb(), accent() and background(). Some expected swatches are worked out
 * with fromRgb() by way of the rgb() helper, so those extraction rows lean on fromRgb(), which has
 * its own table of hand-computed values.
 */
#include "theme/AlbumSwatch.h"

#include <QColorSpace>
#include <QColorTransform>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

namespace {

constexpr double tolerance = 1e-9;

// A 40 × 40 image (drawn 1:1 into the extraction buffer, so no resampling blurs the figures)
// filled with colour.
QImage filled(QColor colour, QImage::Format format = QImage::Format_ARGB32, QSize size = {40, 40})
{
    QImage image(size, format);
    image.fill(colour);
    return image;
}

// The first `share` of the rows in `a`, the rest in `b`.
QImage split(QColor a, QColor b, double share)
{
    QImage image = filled(b);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // b already covers the image, so only a's rows are painted over it. The row count is rounded:
    // a share of 0.1 gives 4 rows, or 160 of the 1600 pixels, and 0.25 gives 10 rows, or 400.
    painter.fillRect(QRect(0, 0, 40, int(std::lround(40 * share))), a);
    return image;
}

// One pixel value repeated, written straight into a premultiplied buffer (bytes R, G, B, A).
QImage premultiplied(uchar r, uchar g, uchar b, uchar a)
{
    // RGBA8888 fixes the byte order in memory, so the bytes can be written by index. Filling with
    // a QColor would leave the premultiplying to Qt; here the caller picks the stored bytes and
    // has to keep r, g and b no larger than a.
    QImage image(40, 40, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < 40; ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < 40; ++x, p += 4) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        }
    }
    return image;
}

AlbumSwatch rgb(double r, double g, double b)
{
    return AlbumSwatch::fromRgb(r / 255, g / 255, b / 255);
}

// Hue is compared as a plain number, not around the circle, so 0.999 and 0 count as far apart.
// QFAIL returns from this helper alone: a caller carries on after a mismatch, with the test
// already marked as failed.
void compareSwatch(const AlbumSwatch &actual, const AlbumSwatch &expected, double within = tolerance)
{
    if (std::abs(actual.hue - expected.hue) > within
        || std::abs(actual.saturation - expected.saturation) > within)
        QFAIL(qPrintable(QStringLiteral("got hue %1 saturation %2, expected hue %3 saturation %4")
                .arg(actual.hue, 0, 'g', 12)
                .arg(actual.saturation, 0, 'g', 12)
                .arg(expected.hue, 0, 'g', 12)
                .arg(expected.saturation, 0, 'g', 12)));
}

// The limit is 1e-4, not tolerance, because QColor keeps saturation and value as 16-bit integers
// and hands them back as float.
void compareHsv(const QColor &colour, double hue, double saturation, double value)
{
    QVERIFY2(colour.isValid() && colour.alphaF() == 1.0f, "the colour is opaque");
    QVERIFY2(std::abs(colour.valueF() - value) < 1e-4, qPrintable(QString::number(colour.valueF())));
    QVERIFY2(std::abs(colour.hsvSaturationF() - saturation) < 1e-4,
        qPrintable(QString::number(colour.hsvSaturationF())));
    // A colour without saturation has no meaningful hue, and QColor can report -1 for it.
    if (saturation > 0)
        QVERIFY2(std::abs(colour.hsvHueF() - hue) < 1e-4, qPrintable(QString::number(colour.hsvHueF())));
}

} // namespace

class AlbumSwatchTest : public QObject
{
    Q_OBJECT

private slots:
    void extract_data();
    void extract();
    void wideGamutArtIsSeenInDisplayColours();
    void fromRgb_data();
    void fromRgb();
    void derivedColours_data();
    void derivedColours();
    void equalityIsExact();
};

void AlbumSwatchTest::extract_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<AlbumSwatch>("expected");

    const AlbumSwatch fallback = AlbumSwatch::fallback();
    const QColor grey(128, 128, 128);

    QTest::newRow("null image") << QImage() << fallback;
    QTest::newRow("transparent") << filled(Qt::transparent) << fallback;
    QTest::newRow("black") << filled(Qt::black) << fallback;
    QTest::newRow("white") << filled(Qt::white) << fallback;
    QTest::newRow("pure red") << filled(QColor(255, 0, 0)) << AlbumSwatch{0, 1};
    // Grey pixels do count, so the answer is {0, 0} and not the fallback's hue 0.4 and saturation
    // 0.45.
    QTest::newRow("mid grey is grey, not the fallback") << filled(grey) << AlbumSwatch{0, 0};
    QTest::newRow("one pixel, stretched")
        << filled(QColor(0, 0, 255), QImage::Format_RGB32, {1, 1}) << AlbumSwatch{2.0 / 3, 1};
    QTest::newRow("large and not square")
        << filled(QColor(0, 255, 0), QImage::Format_RGB32, {900, 60}) << AlbumSwatch{1.0 / 3, 1};

    // Boxes never mix: the heaviest box's own mean wins.
    QTest::newRow("half saturated, half grey")
        << split(QColor(200, 100, 50), QColor(125, 125, 125), 0.5) << rgb(200, 100, 50);
    // A pixel weighs its saturation plus 0.2, as the weighted-mean row spells out. Blue's
    // saturation is 160/200 = 0.8, so its 400 pixels weigh 400 × 1.0 = 400, against 1200 × 0.2 =
    // 240 for grey.
    QTest::newRow("a quarter saturated still beats grey")
        << split(QColor(40, 60, 200), QColor(120, 120, 120), 0.25) << rgb(40, 60, 200);
    // Now 160 blue pixels weigh 160, while 1440 grey ones weigh 288.
    QTest::newRow("a tenth saturated loses to grey")
        << split(QColor(40, 60, 200), QColor(120, 120, 120), 0.1) << AlbumSwatch{0, 0};
    {
        // Both colours fall in the same box (red level 5, green and blue level 0): weighted mean.
        const double w1 = 1.0 + 0.2; // (200, 0, 0) is fully saturated
        const double w2 = (190.0 - 30) / 190 + 0.2;
        const double n1 = 800, n2 = 800;
        // With w1 = 1.2 and w2 about 1.042, the mean red is about 195.4 and the mean green and
        // blue about 13.9.
        const auto mean
            = [&](double a, double b) { return (a * w1 * n1 + b * w2 * n2) / (w1 * n1 + w2 * n2); };
        QTest::newRow("one box: weighted mean") << split(QColor(200, 0, 0), QColor(190, 30, 30), 0.5)
                                                << rgb(mean(200, 190), mean(0, 30), mean(0, 30));
    }
    // Each half weighs 800 × 1.2 = 960. Red fills the upper rows yet blue is expected, so the tie
    // must not go to whichever colour is met first.
    QTest::newRow("equal boxes: the lower key wins")
        << split(QColor(255, 0, 0), QColor(0, 0, 255), 0.5) << AlbumSwatch{2.0 / 3, 1};

    // Opacity: more than half opaque counts, with the colour taken back out of the premultiplication.
    QTest::newRow("alpha 127 is ignored") << premultiplied(127, 0, 0, 127) << fallback;
    QTest::newRow("alpha 128 counts") << premultiplied(128, 0, 0, 128) << AlbumSwatch{0, 1};
    // Divided by 128/255, 25 becomes about 50 and clears the dark limit, which the stored 25 would
    // not. Saturation is (25 - 10)/25 = 0.6 either way.
    QTest::newRow("alpha 128, dark until divided") << premultiplied(25, 10, 10, 128) << AlbumSwatch{0, 0.6};
    // At this alpha a stored 128 stands for 255, which is white. Undivided, it would pass for mid
    // grey and give {0, 0}.
    QTest::newRow("alpha 128, light once divided") << premultiplied(128, 128, 128, 128) << fallback;

    // Near-black and near-white limits, opaque.
    QTest::newRow("largest channel 30 is too dark") << filled(QColor(30, 10, 10)) << fallback;
    QTest::newRow("largest channel 31 counts") << filled(QColor(31, 10, 10)) << AlbumSwatch{0, 21.0 / 31};
    QTest::newRow("smallest channel 235 is too light") << filled(QColor(235, 240, 250)) << fallback;
    QTest::newRow("smallest channel 234 counts") << filled(QColor(234, 240, 250)) << rgb(234, 240, 250);
    // 36 of the 40 rows are black and carry no weight, so the other 4 decide alone.
    QTest::newRow("dark pixels do not dilute the rest")
        << split(QColor(0, 0, 0), QColor(0, 150, 150), 0.9) << AlbumSwatch{0.5, 1};
}

void AlbumSwatchTest::extract()
{
    QFETCH(QImage, image);
    QFETCH(AlbumSwatch, expected);
    compareSwatch(AlbumSwatch::extract(image), expected);
}

void AlbumSwatchTest::wideGamutArtIsSeenInDisplayColours()
{
    const QColor colour(200, 90, 70);
    QImage tagged = filled(colour, QImage::Format_RGB32);
    // This only labels the pixels as Display P3; the stored numbers stay 200, 90 and 70.
    tagged.setColorSpace(QColorSpace::DisplayP3);

    const QColor shown
        = QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace::SRgb).map(colour);
    const AlbumSwatch expected = AlbumSwatch::fromRgb(shown.redF(), shown.greenF(), shown.blueF());
    // Eight bits per channel in the buffer: the figures agree to about 1/255.
    compareSwatch(AlbumSwatch::extract(tagged), expected, 0.01);
    // Read without their colour space, the numbers give saturation 130/200 = 0.65. Asking for more
    // than 0.70 rules out a result that ignored the tag.
    QVERIFY(AlbumSwatch::extract(tagged).saturation > rgb(200, 90, 70).saturation + 0.05);
}

void AlbumSwatchTest::fromRgb_data()
{
    QTest::addColumn<double>("red");
    QTest::addColumn<double>("green");
    QTest::addColumn<double>("blue");
    QTest::addColumn<AlbumSwatch>("expected");

    QTest::newRow("red") << 1.0 << 0.0 << 0.0 << AlbumSwatch{0, 1};
    QTest::newRow("yellow") << 1.0 << 1.0 << 0.0 << AlbumSwatch{1.0 / 6, 1};
    QTest::newRow("green") << 0.0 << 1.0 << 0.0 << AlbumSwatch{1.0 / 3, 1};
    QTest::newRow("cyan") << 0.0 << 0.5 << 0.5 << AlbumSwatch{0.5, 1};
    QTest::newRow("blue") << 0.0 << 0.0 << 1.0 << AlbumSwatch{2.0 / 3, 1};
    QTest::newRow("magenta") << 1.0 << 0.0 << 1.0 << AlbumSwatch{5.0 / 6, 1};
    // The raw hue is (0 - 0.5)/6 = -1/12; adding a full turn gives 11/12.
    QTest::newRow("rose wraps below 1") << 1.0 << 0.0 << 0.5 << AlbumSwatch{11.0 / 12, 1};
    QTest::newRow("pale orange") << 1.0 << 0.75 << 0.5 << AlbumSwatch{1.0 / 12, 0.5};
    QTest::newRow("grey") << 0.5 << 0.5 << 0.5 << AlbumSwatch{0, 0};
    QTest::newRow("black") << 0.0 << 0.0 << 0.0 << AlbumSwatch{0, 0};
}

void AlbumSwatchTest::fromRgb()
{
    QFETCH(double, red);
    QFETCH(double, green);
    QFETCH(double, blue);
    QFETCH(AlbumSwatch, expected);
    compareSwatch(AlbumSwatch::fromRgb(red, green, blue), expected);
}

void AlbumSwatchTest::derivedColours_data()
{
    QTest::addColumn<AlbumSwatch>("swatch");
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("accentSaturation");
    QTest::addColumn<double>("backgroundSaturation");

    // The accent takes 0.6 of the swatch's saturation, up to 0.48, and the background takes all of
    // it, up to 0.65. For the fallback that is 0.45 × 0.6 = 0.27 and 0.45.
    QTest::newRow("fallback") << AlbumSwatch::fallback() << 0.4 << 0.27 << 0.45;
    QTest::newRow("pure red: both capped") << AlbumSwatch{0, 1} << 0.0 << 0.48 << 0.65;
    QTest::newRow("at the accent cap") << AlbumSwatch{0.7, 0.8} << 0.7 << 0.48 << 0.65;
    QTest::newRow("under both caps") << AlbumSwatch{0.55, 0.3} << 0.55 << 0.18 << 0.3;
    QTest::newRow("grey") << AlbumSwatch{0, 0} << 0.0 << 0.0 << 0.0;
}

void AlbumSwatchTest::derivedColours()
{
    QFETCH(AlbumSwatch, swatch);
    QFETCH(double, hue);
    QFETCH(double, accentSaturation);
    QFETCH(double, backgroundSaturation);
    compareHsv(swatch.accent(), hue, accentSaturation, 0.96);
    compareHsv(swatch.background(), hue, backgroundSaturation, 0.23);
}

void AlbumSwatchTest::equalityIsExact()
{
    QVERIFY(AlbumSwatch{} == AlbumSwatch::fallback());
    QVERIFY((AlbumSwatch{0.4, 0.45}) == AlbumSwatch::fallback());
    // 1e-12 is far inside the tolerance of compareSwatch(), which would accept these two as equal;
    // the operators must not.
    QVERIFY((AlbumSwatch{0.4, 0.45 + 1e-12}) != AlbumSwatch::fallback());
    QVERIFY((AlbumSwatch{0.4 + 1e-12, 0.45}) != AlbumSwatch::fallback());
}

QTEST_GUILESS_MAIN(AlbumSwatchTest)
#include "tst_albumswatch.moc"
