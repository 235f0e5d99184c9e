#pragma once

#include <QByteArray>

// The program's entry: sets up the application, makes sure only one Quillo runs, creates the
// application delegate and runs the event loop.
struct QuilloMain {
    static int run(int argc, char **argv);

    // The Qt platform to ask for, given QT_QPA_PLATFORM, XDG_SESSION_TYPE, WAYLAND_DISPLAY and
    // DISPLAY: "xcb" under a Wayland session that also offers X11 (only X11 lets the panel place
    // itself and stay on top), else empty (Qt's own choice, or the user's).
    static QByteArray preferredPlatform(const QByteArray &platform, const QByteArray &sessionType,
        const QByteArray &waylandDisplay, const QByteArray &display);
    // A Wayland session, by XDG_SESSION_TYPE and WAYLAND_DISPLAY.
    static bool waylandSession(const QByteArray &sessionType, const QByteArray &waylandDisplay);
};
