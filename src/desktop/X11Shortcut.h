#pragma once

#include "ShortcutPresses.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>

#include <cstdint>

// Alt+Space as a passive grab on the root window of the X server Qt talks to, also with NumLock
// and CapsLock held, so the shortcut works whichever window has the focus.
class X11Shortcut : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit X11Shortcut(QObject *parent = nullptr);
    ~X11Shortcut() override;

    // false when there is no X server or another client already holds Alt+Space.
    bool grab();
    // Lets go of Alt+Space, for the desktop's own shortcut to take over.
    void ungrab();

signals:
    // The shortcut was pressed, at this X server time. Held keys repeat nothing.
    void activated(uint32_t time);

protected:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    QList<uint8_t> m_keycodes;
    uint16_t m_alt = 0;
    QList<uint16_t> m_modifiers; // every Alt combination grabbed
    ShortcutPresses m_presses;
};
