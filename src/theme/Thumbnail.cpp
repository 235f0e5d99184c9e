#include "Thumbnail.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <functional>

namespace {

// full shrunk, keeping its aspect ratio, to fit a square of maxSide; at least one pixel each way.
QSize bounded(QSize full, int maxSide)
{
    if (full.width() <= maxSide && full.height() <= maxSide)
        return full;
    const QSize scaled = full.scaled(maxSide, maxSide, Qt::KeepAspectRatio);
    return {std::max(1, scaled.width()), std::max(1, scaled.height())};
}

// full shrunk, keeping its aspect ratio, until it just covers frame; at least one pixel each way.
QSize covering(QSize full, QSize frame)
{
    if (full.width() <= frame.width() || full.height() <= frame.height())
        return full;
    const QSize scaled = full.scaled(frame, Qt::KeepAspectRatioByExpanding);
    return {std::max(1, scaled.width()), std::max(1, scaled.height())};
}

// The size the decoder will fill. Qt's GIF reader reports the first frame's size when the
// logical screen is more than ten times as wide or high, yet decodes into the whole screen; a GIF
// is judged by the screen its header gives, in each direction where that is set.
QSize decodedSize(QImageReader &reader, const QByteArray &bytes)
{
    const QSize reported = reader.size();
    if (!reported.isValid() || reader.format() != "gif" || bytes.size() < 10)
        return reported;
    const int width = quint8(bytes[6]) | quint8(bytes[7]) << 8;
    const int height = quint8(bytes[8]) | quint8(bytes[9]) << 8;
    return {width > 0 ? width : reported.width(), height > 0 ? height : reported.height()};
}

// Reads the first image at the size target() gives for its full size, after checking that size
// against the pixel limit from the file's header alone.
QImage read(const QByteArray &bytes, const std::function<QSize(QSize)> &target)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return {};
    const QSize full = decodedSize(reader, bytes);
    const qint64 limit
        = reader.supportsOption(QImageIOHandler::ScaledSize) ? artPixelLimit : fullDecodePixelLimit;
    if (!full.isValid() || qint64(full.width()) * full.height() > limit)
        return {};

    // Decoders that know the size up front (JPEG, PNG, WebP) scale while decoding; the JPEG
    // decoder then reads the full image at a reduced scale rather than a preview stored in the file.
    const QSize wanted = target(full);
    reader.setScaledSize(wanted);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.size() == wanted)
        return image;
    return image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage thumbnail(const QByteArray &bytes, int maxSide)
{
    return read(bytes, [maxSide](QSize full) { return bounded(full, maxSide); });
}

QImage coverImage(const QByteArray &bytes, QSize frame)
{
    if (frame.isEmpty())
        return {};
    return read(bytes, [frame](QSize full) { return covering(full, frame); });
}
