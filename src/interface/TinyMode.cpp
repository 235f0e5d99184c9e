/*
 * Feeds pointer samples from a timer into the hover state and applies its decisions through
 * setExpanded(). The bar's visibility is derived from two flags, so both setters change theirs
 * inside changeFolding(), which compares before and after.
 */
#include "TinyMode.h"

#include "shared/Clock.h"
#include "shared/Settings.h"

TinyMode::TinyMode(QObject *parent)
    : QObject(parent)
    , m_tiny(Settings::isOn(Settings::store().value(settingsKey)))
{
    m_tick.setInterval(tickInterval);
    connect(&m_tick, &QTimer::timeout, this, &TinyMode::sample);
    // An idle panel in full mode wakes nobody: the tick runs only while tiny mode is on.
    if (m_tiny)
        m_tick.start();
}

void TinyMode::setHost(PanelHost *host)
{
    if (m_host == host)
        return;
    m_host = host;
    emit hostChanged();
}

// The change runs between two readings of collapsed(), so turning tiny on while expanded announces
// nothing here.
template <typename Change> void TinyMode::changeFolding(Change change)
{
    const bool wasCollapsed = collapsed();
    change();
    if (collapsed() == wasCollapsed)
        return;
    // No text field may keep the keyboard while only the bar shows.
    if (collapsed() && m_host)
        m_host->releaseKeyboard();
    emit collapsedChanged();
}

void TinyMode::setTiny(bool tiny)
{
    if (m_tiny == tiny)
        return;
    changeFolding([&] { m_tiny = tiny; });
    Settings::save(settingsKey, tiny);
    if (tiny)
        m_tick.start();
    else
        m_tick.stop();
    emit tinyChanged();
}

void TinyMode::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    changeFolding([&] { m_expanded = expanded; });
    emit expandedChanged();
}

void TinyMode::setInteracting(bool interacting)
{
    if (m_interacting == interacting)
        return;
    m_interacting = interacting;
    emit interactingChanged();
}

// Whichever of the two setters completes the fold, collapsedChanged goes out at most once. The
// focus is released up front because changeFolding() does so only on a real change.
void TinyMode::compact()
{
    if (m_host)
        m_host->releaseKeyboard();
    m_hover.suspendUntilExit();
    setTiny(true);
    setExpanded(false);
}

void TinyMode::unfoldForSearch()
{
    // With no history the next sample starts a new countdown, so a pointer outside folds the panel
    // again after the exit delay unless the user interacts.
    m_hover = HoverState();
    setExpanded(true);
}

void TinyMode::suspendUntilExit()
{
    m_hover.suspendUntilExit();
}

void TinyMode::dragStep()
{
    m_hover.suspendUntilExit();
    if (m_host)
        m_host->move(true);
}

void TinyMode::dragEnd()
{
    if (m_host)
        m_host->move(false);
}

void TinyMode::sample()
{
    if (!m_tiny)
        return;
    const PanelHost::Pointer pointer = m_host ? m_host->pointer() : PanelHost::Pointer();
    // The condition tests whether there is a decision, so a present false still gets through and
    // folds.
    if (const auto decision = m_hover.update(pointer.inside, pointer.primaryDown, m_interacting, uptime()))
        setExpanded(*decision);
}
