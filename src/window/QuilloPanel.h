#pragma once

#include "PanelPlace.h"
#include "desktop/X11Session.h"

#include <QQuickWindow>
#include <QTimer>

#include <cstdint>
#include <optional>

class SwayIpc;

// The one window of the program: a borderless floating panel hosting the whole interface. A left
// press activates it and tells the interface before any control sees the press, and a drag on
// its background moves it; whenever it loses activation, is hidden or is asked to, it ends text
// editing, takes the keyboard focus from every control and tells the interface. Once placed, it
// keeps its place (PanelPlace) through the sizes its content asks for and the user's moves.
class QuilloPanel : public QQuickWindow
{
    Q_OBJECT
    Q_PROPERTY(bool pinned READ pinned WRITE setPinned NOTIFY pinnedChanged)

public:
    explicit QuilloPanel(QWindow *parent = nullptr);

    bool pinned() const { return m_pinned; }
    // Above other windows (true) or among them.
    void setPinned(bool pinned);

    // Shows the panel in front with the keyboard focus, as the user's request made at the X
    // server time given (0: now), or for the launch named by startupId.
    void bringForward(uint32_t time = 0, const QString &startupId = {});
    // Clears the keyboard focus, then hides; also when the panel is already hidden.
    void hidePanel();
    // Gives up the keyboard focus without hiding.
    void releaseKeyboard();
    // Moves and resizes the panel to frame, with size hints that fix its size there: tiling
    // window managers (i3, sway) float such a window instead of tiling it.
    void setFrame(const QRect &frame);
    // Where the panel belongs: the frame it was last put at while the window manager has yet to
    // answer, else its geometry.
    QRect frame() const;
    // Under sway, while the panel waits to be put back where it belongs: the frames reported
    // meanwhile are sway's, not the user's.
    bool holdingPlace() const { return m_hold.has_value(); }

    // Puts the panel at frame, its place from now on; every move by the user changes the place.
    void placeAt(const QRect &frame);
    // The place: the frame the user last moved the panel to, at the size its content last asked
    // for; none before placeAt().
    std::optional<QRect> place() const;
    // Gives the panel this size, keeping the place's top-right corner, inside the work area.
    void resizeContent(QSize size);
    // true: a step of a drag by the content, the panel follows the pointer from where the drag
    // began; false: the drag has ended.
    void drag(bool dragging);
    // Where the pointer is and whether the primary button is held: from the X server when there
    // is one.
    static X11Session::Pointer pointer();
    // Whether the panel is visible and the pointer at position lies within its frame.
    bool covers(QPointF position) const;

signals:
    void pinnedChanged();
    // The user moved the panel to a new place, by the window manager or by dragging its content.
    void placeChanged();
    // A left press reached the panel; no control has seen it yet.
    void pointerPressed();
    // The panel has given up the keyboard focus.
    void keyboardReleased();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void clearKeyboardFocus();
    void activate(uint32_t time);
    void updateShape();
    // The window's frame changed: a move by the user becomes the panel's place.
    void frameChanged();
    // Under sway: keeps place while sway answers a show or a change of size, and moves the panel
    // back there should sway put it elsewhere (it centres it).
    void holdPlace(const QRect &place);
    void keepPlace();
    void endHold();

    // Follows a press on the background once it becomes a drag.
    void followBackgroundDrag(QPoint pointer);

    struct BackgroundPress {
        QPoint pointer; // global
        QPoint window; // the panel's position then
        // Past the drag threshold with no window manager to move it: the panel follows the
        // pointer's travel itself.
        bool following = false;
    };

    bool m_pinned = true;
    std::optional<PanelPlace> m_place;
    // Where the panel and the pointer stood when the content's drag began.
    std::optional<QPoint> m_dragWindowOrigin;
    std::optional<QPoint> m_dragPointerOrigin;
    // A left press on the background while its button is held.
    std::optional<BackgroundPress> m_backgroundPress;

    // Only under sway.
    SwayIpc *m_sway = nullptr;
    struct PlaceHold {
        QRect place;
        bool corrected = false; // sway was asked to move the panel back, which happens once
    };
    std::optional<PlaceHold> m_hold;
    // Ends the hold a while after the first frame painted for it: sway answers well within that.
    QTimer m_holdEnd;
};
