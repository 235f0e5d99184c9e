#include "AlbumSwatch.h"

#include <QColorSpace>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Pixels at or under half opacity say nothing about the art's colour.
constexpr double minimumAlpha = 0.5;
// Near-black and near-white pixels are left out: every cover has some, and they carry no hue.
constexpr double darkLimit = 0.12;
constexpr double lightLimit = 0.92;
// Each channel falls into one of eight levels; 7, not 8, so that only a component of exactly 1
// reaches the top level.
constexpr double levelFactor = 7;
constexpr int boxCount = 512;
// Grey pixels still count, but a saturated one weighs up to six times as much.
constexpr double baseWeight = 0.2;

struct Box {
    double weight = 0;
    double red = 0;
    double green = 0;
    double blue = 0;
};

int level(double component)
{
    return std::clamp(int(component * levelFactor), 0, 7);
}

int boxKey(double red, double green, double blue)
{
    return level(red) << 6 | level(green) << 3 | level(blue);
}

// The art stretched over a transparent 40 × 40 buffer, in the display's RGB (taken as sRGB).
QImage drawn(const QImage &image)
{
    QImage buffer(AlbumSwatch::side, AlbumSwatch::side, QImage::Format_RGBA8888_Premultiplied);
    if (buffer.isNull())
        return {};
    buffer.fill(Qt::transparent);
    QPainter painter(&buffer);
    if (!painter.isActive())
        return {};
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(buffer.rect(), image);
    painter.end();

    // Art tagged with a wider colour space would otherwise read as more or less saturated than it looks.
    const QColorSpace space = image.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        buffer.setColorSpace(space);
        buffer.convertToColorSpace(QColorSpace::SRgb);
    }
    return buffer;
}

} // namespace

AlbumSwatch AlbumSwatch::extract(const QImage &image)
{
    const QImage buffer = drawn(image);
    if (buffer.isNull())
        return fallback();

    std::array<Box, boxCount> histogram{};
    for (int y = 0; y < buffer.height(); ++y) {
        const uchar *pixel = buffer.constScanLine(y);
        for (int x = 0; x < buffer.width(); ++x, pixel += 4) {
            const double alpha = pixel[3] / 255.0;
            if (!(alpha > minimumAlpha))
                continue;
            const double r = (pixel[0] / 255.0) / alpha;
            const double g = (pixel[1] / 255.0) / alpha;
            const double b = (pixel[2] / 255.0) / alpha;
            const double max = std::max({r, g, b});
            const double min = std::min({r, g, b});
            if (!(max > darkLimit && min < lightLimit))
                continue;
            const double s = max > 0 ? (max - min) / max : 0;
            const double w = s + baseWeight;
            Box &box = histogram[boxKey(r, g, b)];
            box.weight += w;
            box.red += r * w;
            box.green += g * w;
            box.blue += b * w;
        }
    }

    // Boxes in key order; a later box wins only when strictly heavier.
    const Box *best = nullptr;
    for (const Box &box : histogram) {
        if (box.weight > 0 && (!best || box.weight > best->weight))
            best = &box;
    }
    if (!best)
        return fallback();
    return fromRgb(best->red / best->weight, best->green / best->weight, best->blue / best->weight);
}

AlbumSwatch AlbumSwatch::fromRgb(double red, double green, double blue)
{
    const double max = std::max({red, green, blue});
    const double min = std::min({red, green, blue});
    const double chroma = max - min;
    if (max <= 0 || chroma <= 0)
        return {0, 0};

    double sector;
    if (max == red)
        sector = std::fmod((green - blue) / chroma + 6, 6);
    else if (max == green)
        sector = (blue - red) / chroma + 2;
    else
        sector = (red - green) / chroma + 4;
    return {sector / 6, chroma / max};
}

QColor AlbumSwatch::accent() const
{
    return QColor::fromHsvF(float(hue),
        float(std::min(saturation * accentSaturationFactor, accentSaturationCap)), float(accentBrightness));
}

QColor AlbumSwatch::background() const
{
    return QColor::fromHsvF(
        float(hue), float(std::min(saturation, backgroundSaturationCap)), float(backgroundBrightness));
}
