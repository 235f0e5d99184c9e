// Album art as the art host sends it: any bytes through the header check and the scaled decode.
#include "theme/Thumbnail.h"

#include <QGuiApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The image plugins (JPEG, GIF, WebP, SVG, ...) are found through the application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const QImage small = thumbnail(bytes, 40);
    if (!small.isNull() && (small.width() > 40 || small.height() > 40))
        std::abort();
    const QImage cover = coverImage(bytes, QSize(48, 48));
    if (!cover.isNull() && qint64(cover.width()) * cover.height() > artPixelLimit)
        std::abort();
    return 0;
}
