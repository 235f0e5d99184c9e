#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where the panel belongs, as against where its window stands for the moment: the frame the user
// last moved it to (or its designed placement at launch), at the size its content last asked
// for. A size that does not fit the work area pulls the window inside it for as long as that
// size lasts; once the content fits again the window goes back to the place's top-right corner.
// Only a move by the user changes the place, so only such a move is worth saving.
class PanelPlace
{
public:
    // The window is being given frame.
    explicit PanelPlace(const QRect &frame);

    QRect place() const { return m_place; }

    // The frame to give the window for size within available: the place's top-right corner
    // kept, then pulled inside available. The place takes the size, not the pull.
    QRect resized(QSize size, const QRect &available);
    // The user dragged the window to frame: the place moves with it.
    void dragged(const QRect &frame);
    // The window now stands at frame. True when someone else moved it there (the user through the
    // window manager, or the window manager itself): that frame is the new place. A frame the
    // program asked for, one of another size than the place's (what a window manager made of a
    // size that did not fit), or a new size at the old top-left (a window manager's step towards
    // the frame asked), leaves the place as it is.
    bool reported(const QRect &frame);

private:
    QRect ask(const QRect &frame);

    QRect m_place;
    QRect m_reported;
    // Where the window stood last: the frame it was given first, then the one it reported.
    QRect m_last;
    // The work area the last size was fitted into.
    QRect m_available;
    // Frames asked of the window that it has not reported yet, oldest first. The window system
    // may report only the last of several quick requests, so a report drops those before it.
    QList<QRect> m_asked;
};
