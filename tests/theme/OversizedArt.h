#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QRgb>
#include <QtEndian>

// Small image files whose headers claim a huge size, the way a decompression bomb does: a decoder
// that trusts the header allocates for the size claimed, whatever the file holds.
namespace OversizedArt {

inline QByteArray written(const char *format, bool progressive)
{
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 4, (x ^ y) * 4));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// A progressive JPEG whose frame header says size (at most 65535 each way).
inline QByteArray jpeg(QSize size)
{
    QByteArray bytes = written("JPEG", true);
    for (qsizetype i = 2; i + 9 < bytes.size(); ++i) {
        const auto marker = quint8(bytes[i + 1]);
        if (quint8(bytes[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            qToBigEndian(quint16(size.height()), bytes.data() + i + 5);
            qToBigEndian(quint16(size.width()), bytes.data() + i + 7);
            break;
        }
    }
    return bytes;
}

inline quint32 crc32(const char *data, qsizetype length)
{
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < length; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header says size, with the checksum the header needs to be read at all.
inline QByteArray png(QSize size)
{
    QByteArray bytes = written("PNG", false);
    // Signature (8), then the IHDR chunk: length (4), type (4), width (4), height (4), ..., CRC.
    qToBigEndian(quint32(size.width()), bytes.data() + 16);
    qToBigEndian(quint32(size.height()), bytes.data() + 20);
    qToBigEndian(crc32(bytes.constData() + 12, 17), bytes.data() + 29);
    return bytes;
}

// A GIF whose header gives a logical screen of size screen, with one frame of frame's size at the
// top left that holds only its first pixel. The screen's background and that pixel are colour.
inline QByteArray gif(QSize screen, QSize frame, QRgb colour = qRgb(200, 30, 90))
{
    QByteArray bytes("GIF89a");
    const auto little16
        = [&bytes](int value) { bytes.append(char(value & 0xFF)).append(char(value >> 8 & 0xFF)); };
    little16(screen.width());
    little16(screen.height());
    // A global colour table of two entries; the background is the first.
    bytes.append(char(0x80)).append('\0').append('\0');
    bytes.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
    bytes.append(3, '\0');
    bytes.append(',');
    little16(0);
    little16(0);
    little16(frame.width());
    little16(frame.height());
    bytes.append('\0');
    // LZW with 2-bit codes, in one block of two bytes: clear (4), the first colour (0), end (5).
    bytes.append(char(2)).append(char(2)).append(char(0x44)).append(char(0x01)).append('\0');
    bytes.append(';');
    return bytes;
}

} // namespace OversizedArt
