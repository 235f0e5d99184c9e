/*
 * Arms a deadline when the pointer crosses the panel's edge and answers once, on the first sample
 * at or after it.
 */
#include "HoverState.h"

void HoverState::suspendUntilExit()
{
    deadline.reset();
    previousInside.reset();
    waitingForExit = true;
}

std::optional<bool> HoverState::update(bool inside, bool mouseDown, bool interacting, double now)
{
    if (mouseDown) {
        suspendUntilExit();
        return std::nullopt;
    }

    bool startCountdown = false;
    if (waitingForExit) {
        if (inside)
            return std::nullopt;
        waitingForExit = false;
        startCountdown = true;
    } else if (previousInside == inside) {
        if (!deadline)
            return std::nullopt;
    } else {
        startCountdown = true;
    }

    // Entering at 10.0 sets the deadline to 10.45; with samples 0.12 apart, the one at 10.48
    // answers true.
    if (startCountdown) {
        previousInside = inside;
        target = inside;
        deadline = now + (inside ? enterDelay : exitDelay);
    }

    // Written so that a NaN time is never due.
    if (!(*deadline <= now))
        return std::nullopt;
    // The deadline stays armed, so the fold comes with the first sample after the interaction
    // ends.
    if (!target && interacting)
        return std::nullopt;
    deadline.reset();
    return target;
}
