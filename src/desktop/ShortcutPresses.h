#pragma once

#include <cstdint>
#include <optional>

// Tells the presses of the shortcut's key that count from those of the key repeating while it is
// held. Times are the X server's, in milliseconds.
class ShortcutPresses
{
public:
    // true when this press counts.
    bool press(uint32_t time);
    // The key went up, wherever the release was delivered.
    void release(uint32_t time);
    // The keyboard focus moved to another window: the release may now go where we never see it
    // (XWayland delivers it to the newly focused window, not to the grab).
    void focusMoved();

    // Longer than the pause before a held key starts repeating on the common desktops (500 to
    // 660 ms).
    static constexpr uint32_t repeatWindow = 750;

private:
    bool m_held = false;
    bool m_releaseMayBeLost = false;
    uint32_t m_lastPressAt = 0;
    std::optional<uint32_t> m_releasedAt;
};
