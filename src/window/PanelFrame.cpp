#include "PanelFrame.h"

#include "WindowConstants.h"

#include <algorithm>
#include <limits>

namespace PanelFrame {

QRect placed(const QRect &available, QSize content)
{
    const int right = available.x() + available.width();
    return {QPoint(right - window::rightInset, available.y() + window::topInset), content};
}

std::optional<QRect> saved(const QVariant &value)
{
    if (!value.isValid() || !value.toRect().isValid())
        return std::nullopt;
    return value.toRect();
}

QRect launched(const std::optional<QRect> &saved, const QList<QRect> &screens,
    const std::optional<QRect> &primaryAvailable, QSize content)
{
    const auto onScreen = [&screens](const QRect &frame) {
        return std::any_of(
            screens.begin(), screens.end(), [&](const QRect &s) { return s.intersects(frame); });
    };
    // The settings file may hold any rectangle: its edges are read without arithmetic that could
    // overflow, and the frame that keeps its top-right corner must itself lie on a screen.
    if (saved && saved->isValid() && onScreen(*saved)) {
        const qint64 x = qint64(saved->right()) + 1 - content.width();
        constexpr qint64 highest = std::numeric_limits<int>::max();
        if (x >= std::numeric_limits<int>::min() && x <= highest - content.width()
            && saved->y() <= highest - content.height()) {
            const QRect frame(QPoint(int(x), saved->y()), content);
            if (onScreen(frame))
                return frame;
        }
    }
    return primaryAvailable ? placed(*primaryAvailable, content) : QRect(QPoint(0, 0), content);
}

QRect resized(const QRect &frame, QSize size, const QRect &available)
{
    const int right = frame.x() + frame.width();
    const int availableRight = available.x() + available.width();
    const int availableBottom = available.y() + available.height();
    const int x = std::max(available.x(), std::min(availableRight - size.width(), right - size.width()));
    // Qt's y grows downward, so keeping the top means keeping y. The top edge is applied last and
    // wins when the panel is taller than the work area, so its header stays within reach.
    const int y = std::max(available.y(), std::min(availableBottom - size.height(), frame.y()));
    return {QPoint(x, y), size};
}

QPoint dragged(QPoint windowStart, QPoint pointerStart, QPoint pointer)
{
    return windowStart + (pointer - pointerStart);
}

int cornerRadius(QSize size)
{
    return size == window::tinySize ? window::tinyCornerRadius : window::cornerRadius;
}

} // namespace PanelFrame
