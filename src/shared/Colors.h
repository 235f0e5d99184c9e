#pragma once

#include <QColor>

// The shared mint green of the cover placeholder's symbol.
inline QColor mint()
{
    return QColor::fromRgbF(0.4f, 0.94f, 0.65f, 1.0f);
}
