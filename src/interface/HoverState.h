#pragma once

#include <optional>

// Decides when the tiny bar opens up to the full player and when it folds back, from pointer
// samples the caller takes about eight times a second. The pointer must stay inside for the
// enter delay to open, and outside for the exit delay to fold; folding waits while the user
// interacts, and a mouse press parks the machine until the pointer has left the panel.
struct HoverState {
    static constexpr double enterDelay = 0.45;
    static constexpr double exitDelay = 0.65;

    std::optional<bool> previousInside;
    std::optional<double> deadline;
    bool target = false;
    bool waitingForExit = false;

    // true: open now; false: fold now; nothing: change nothing.
    std::optional<bool> update(bool inside, bool mouseDown, bool interacting, double now);
    void suspendUntilExit();

    friend bool operator==(const HoverState &, const HoverState &) = default;
};
