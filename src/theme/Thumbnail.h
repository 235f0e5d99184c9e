#pragma once

#include <QImage>

class QByteArray;

// The first image in an image file, scaled down from the full image so that its longer side is
// at most maxSide pixels (never enlarged). Null when the bytes are no image the decoders know.
QImage thumbnail(const QByteArray &bytes, int maxSide);
