#pragma once

#include <QImage>
#include <QSize>

class QByteArray;

// Album art is 640 × 640; an image that says it is larger than this is refused before anything
// is decoded, since a decoder may need memory for the whole image even for a small scaled read.
inline constexpr qint64 artPixelLimit = 25'000'000;

// A decoder that cannot read at a reduced size (GIF, BMP, XPM, the netpbm formats) fills the
// whole image, however few bytes the file holds: a 100-byte GIF can make it clear 64 MB. Those
// are held to a lower limit, still well above any album art.
inline constexpr qint64 fullDecodePixelLimit = 2048 * 2048;

// The first image in an image file, scaled down from the full image so that its longer side is
// at most maxSide pixels (never enlarged). Null when the bytes are no image the decoders know, or
// the image does not say its size or is larger than its limit.
QImage thumbnail(const QByteArray &bytes, int maxSide);

// The first image in an image file, scaled down (never enlarged) just enough to cover a frame of
// the given size, keeping its aspect ratio. Null under the same conditions as thumbnail().
QImage coverImage(const QByteArray &bytes, QSize frame);
