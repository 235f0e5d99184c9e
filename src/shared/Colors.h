#pragma once

#include "Design.h"

#include <QColor>

// The shared mint green of the cover placeholder's symbol.
inline QColor mint()
{
    return design::accent();
}
