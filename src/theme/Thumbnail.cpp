#include "Thumbnail.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>

namespace {

// full shrunk, keeping its aspect ratio, to fit a square of maxSide; at least one pixel each way.
QSize bounded(QSize full, int maxSide)
{
    if (full.width() <= maxSide && full.height() <= maxSide)
        return full;
    const QSize scaled = full.scaled(maxSide, maxSide, Qt::KeepAspectRatio);
    return {std::max(1, scaled.width()), std::max(1, scaled.height())};
}

} // namespace

QImage thumbnail(const QByteArray &bytes, int maxSide)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return {};

    // Decoders that know the size up front (JPEG, PNG, WebP) scale while decoding; the JPEG
    // decoder then reads the full image at a reduced scale rather than a preview stored in the file.
    const QSize full = reader.size();
    if (full.isValid())
        reader.setScaledSize(bounded(full, maxSide));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() <= maxSide && image.height() <= maxSide)
        return image;
    return image.scaled(bounded(image.size(), maxSide), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
