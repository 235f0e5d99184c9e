#include "PanelPlace.h"

#include "PanelFrame.h"

#include <utility>

namespace {

// More requests than a drag makes between two reports; older ones will never be reported.
constexpr qsizetype askedLimit = 32;

} // namespace

PanelPlace::PanelPlace(const QRect &frame)
    : m_place(frame)
    , m_last(frame)
{
    ask(frame);
}

QRect PanelPlace::resized(QSize size, const QRect &available)
{
    m_place = QRect(QPoint(m_place.x() + m_place.width() - size.width(), m_place.y()), size);
    m_available = available;
    return ask(PanelFrame::resized(m_place, size, available));
}

void PanelPlace::dragged(const QRect &frame)
{
    m_place.moveTopLeft(frame.topLeft());
    ask(frame);
}

bool PanelPlace::reported(const QRect &frame)
{
    // Qt tells each change of the frame once per coordinate.
    if (frame == m_reported)
        return false;
    m_reported = frame;
    const QRect previous = std::exchange(m_last, frame);
    const qsizetype asked = m_asked.indexOf(frame);
    if (asked >= 0) {
        m_asked.remove(0, asked + 1);
        return false;
    }
    // A window manager may apply a new size before the new position it came with (openbox does,
    // while the size hints change): the new size at the old top-left, or pulled from there into
    // the work area, is its step towards the frame asked, no move of the user's.
    if (frame.size() != previous.size()) {
        const QRect atOldPlace(previous.topLeft(), frame.size());
        const bool pulledIn
            = m_available.isValid() && frame == PanelFrame::resized(atOldPlace, frame.size(), m_available);
        if (frame == atOldPlace || pulledIn)
            return false;
    }
    if (frame.size() != m_place.size() || frame == m_place)
        return false;
    m_place = frame;
    return true;
}

QRect PanelPlace::ask(const QRect &frame)
{
    if (m_asked.size() == askedLimit)
        m_asked.removeFirst();
    m_asked.append(frame);
    return frame;
}
