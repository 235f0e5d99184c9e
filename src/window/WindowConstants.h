#pragma once

#include "shared/Design.h"

#include <QSize>
#include <QString>

#include <chrono>

// The panel window's fixed name, sizes and delays.
namespace window {

inline const QString title = QStringLiteral("Spotify Quillo");

// The panel's content size at launch and its offsets from the top right of the work area.
inline constexpr QSize contentSize = design::panelSize;
inline constexpr int rightInset = 394;
inline constexpr int topInset = 45;
// The shell's folded bar, which has rounder corners than the full player.
inline constexpr QSize tinySize = design::barSize;
inline constexpr int cornerRadius = design::panelRadius;
inline constexpr int tinyCornerRadius = design::barRadius;

// Under sway, which centres a floating X11 window whenever it maps it or the window changes size:
// how long the panel watches for that after the first frame it paints following a show or a
// change of size, and how long one exchange with sway's IPC socket may take.
inline constexpr std::chrono::milliseconds placeHoldTime{1000};
inline constexpr std::chrono::milliseconds swayTimeout{1000};

} // namespace window
