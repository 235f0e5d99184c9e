#pragma once

#include <QColor>
#include <QObject>
#include <QtQmlIntegration>

class QImage;

// The dominant colour of a piece of album art, as a hue and a saturation, and the two colours the
// panel paints with: a pale accent and a dark background tint. A plain value; QML reads it as
// albumSwatch with the same property names.
struct AlbumSwatch {
    Q_GADGET
    QML_VALUE_TYPE(albumSwatch)
    Q_PROPERTY(double hue MEMBER hue)
    Q_PROPERTY(double saturation MEMBER saturation)
    Q_PROPERTY(QColor accent READ accent)
    Q_PROPERTY(QColor background READ background)

public:
    // Every image is looked at through a buffer of this many pixels per side.
    static constexpr int side = 40;

    static constexpr double fallbackHue = 0.4;
    static constexpr double fallbackSaturation = 0.45;

    static constexpr double accentSaturationFactor = 0.6;
    static constexpr double accentSaturationCap = 0.48;
    static constexpr double accentBrightness = 0.96;
    static constexpr double backgroundSaturationCap = 0.65;
    static constexpr double backgroundBrightness = 0.23;

    double hue = fallbackHue; // fraction of a turn: 0 red, 1/3 green, 2/3 blue
    double saturation = fallbackSaturation; // HSB saturation, 0 to 1

    static constexpr AlbumSwatch fallback() { return {fallbackHue, fallbackSaturation}; }

    // The swatch of an image of any size; the fallback when the image gives no colour.
    static AlbumSwatch extract(const QImage &image);

    // Hue and saturation of an RGB colour (components 0 to 1) by the hexcone model; grey gives 0, 0.
    static AlbumSwatch fromRgb(double red, double green, double blue);

    QColor accent() const;
    QColor background() const;

    // Exact comparison: the theme's colour change keys on it.
    friend bool operator==(const AlbumSwatch &, const AlbumSwatch &) = default;
};

Q_DECLARE_METATYPE(AlbumSwatch)
