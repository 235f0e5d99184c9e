#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVariant>

#include <optional>

// The panel's frame arithmetic, in Qt's screen coordinates (y grows downward).
namespace PanelFrame {

// Where the panel goes when no frame was saved: its right edge 24 inside the work area's right
// edge, its top 45 below the work area's top.
QRect placed(const QRect &available, QSize content);

// The frame kept in the settings, when the value read there is a valid rectangle.
std::optional<QRect> saved(const QVariant &value);

// The frame to start with: the saved one when it still lies on one of the screens, else the
// default placement on the primary work area; then given the content size with its top-right
// corner kept, so a frame saved while folded unfolds and folds back to the same place.
QRect launched(const std::optional<QRect> &saved, const QList<QRect> &screens,
    const std::optional<QRect> &primaryAvailable, QSize content);

// The frame after a resize to size: the top-right corner stays, then the frame is clamped into
// available so it never sticks out past the right or top edge; the left and top edges win when it
// is larger than available, so the header with its buttons stays on screen.
QRect resized(const QRect &frame, QSize size, const QRect &available);

// The window origin during a drag that began with the window at windowStart and the pointer at
// pointerStart, now that the pointer is at pointer.
QPoint dragged(QPoint windowStart, QPoint pointerStart, QPoint pointer);

// The panel's corner radius at a size: the folded bar is rounder than the full player.
int cornerRadius(QSize size);

} // namespace PanelFrame
