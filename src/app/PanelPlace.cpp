#include "PanelPlace.h"

#include "PanelFrame.h"

#include <utility>

namespace {

// More requests than a drag makes between two reports; older ones will never be reported.
constexpr qsizetype askedLimit = 32;

} // namespace

PanelPlace::PanelPlace(const QRect &frame)
    : m_place(frame)
    , m_size(frame.size())
{
    ask(frame);
}

QRect PanelPlace::resized(QSize size, const QRect &available)
{
    m_place = QRect(QPoint(m_place.x() + m_place.width() - size.width(), m_place.y()), size);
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
    const QSize previous = std::exchange(m_size, frame.size());
    const qsizetype asked = m_asked.indexOf(frame);
    if (asked >= 0) {
        m_asked.remove(0, asked + 1);
        return false;
    }
    // A window manager may apply a new size before the new position it came with (openbox does,
    // while the size hints change), at the old place or pulled from there onto the screen: a
    // frame of a new size is its step towards the one asked, never a move of the user's, who
    // moves without resizing.
    if (frame.size() != previous)
        return false;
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
