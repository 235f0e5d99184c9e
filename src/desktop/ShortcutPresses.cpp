#include "ShortcutPresses.h"

bool ShortcutPresses::press(uint32_t time)
{
    const uint32_t sincePress = time - m_lastPressAt;
    m_lastPressAt = time;
    // Without detectable repeat a held key repeats as release and press pairs stamped alike.
    if (time == m_releasedAt)
        return false;
    // Held, it repeats as presses alone; once the release may have been lost, only a press that
    // closely follows the one before is taken for a repeat.
    if (m_held && (!m_releaseMayBeLost || sincePress < repeatWindow))
        return false;
    m_held = true;
    m_releaseMayBeLost = false;
    return true;
}

void ShortcutPresses::release(uint32_t time)
{
    m_held = false;
    m_releaseMayBeLost = false;
    m_releasedAt = time;
}

void ShortcutPresses::focusMoved()
{
    m_releaseMayBeLost = m_held;
}
