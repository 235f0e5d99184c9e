#pragma once

#include "ShortcutStatus.h"

#include <QObject>
#include <QSizeF>
#include <QtQmlIntegration>

// The contract between the window and the views it hosts: what the views may ask of the window (the
// panel's closures, and how the keys that show and hide it stand) and what the window tells them.
// The application implements it on the real panel; tests implement it on a plain view. Every call
// does nothing (pointer() reads outside, no button held) once the window behind it is gone.
class PanelHost : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The panel's host is provided by the application.")
    Q_PROPERTY(ShortcutStatus *shortcut READ shortcut CONSTANT)

public:
    // One reading of the pointer, for the tiny mode's hover tick.
    struct Pointer {
        bool inside = false; // the panel is visible and the pointer lies within its frame
        bool primaryDown = false; // the primary mouse button is held now
    };

    using QObject::QObject;

    ShortcutStatus *shortcut() const { return m_shortcut; }

    Q_INVOKABLE virtual void hide() = 0;
    // Keep the panel above other windows (true) or not.
    Q_INVOKABLE virtual void pin(bool pinned) = 0;
    // Give the panel this content size, on a later turn of the event loop, keeping its top-right
    // corner where it is.
    Q_INVOKABLE virtual void resize(QSizeF size) = 0;
    // true: a step of a drag, move the panel with the pointer; false: the drag has ended.
    Q_INVOKABLE virtual void move(bool dragging) = 0;
    // Take the keyboard focus from whatever control in the panel holds it.
    Q_INVOKABLE virtual void releaseKeyboard() = 0;

    // Where the pointer is and whether the primary button is held, in one query.
    virtual Pointer pointer() = 0;

signals:
    // The panel was brought forward, and the search field is to take the keyboard.
    void searchFocusRequested();
    // A left press reached the panel, before any control in it sees the press.
    void pointerPressed();
    // The panel gave up the keyboard: it lost activation, was hidden or releaseKeyboard() was
    // called. No control in it holds the focus any more.
    void keyboardReleased();

private:
    ShortcutStatus *m_shortcut = new ShortcutStatus(this);
};
