#pragma once

// The keys GNOME keeps for its window menu (org.gnome.desktop.wm.keybindings
// activate-window-menu), read where GNOME keeps them, through GSettings: GNOME's portal does not
// offer that setting. This header and its source use no Qt header: GIO's headers do not compile
// after Qt's (GLib's "signals" against Qt's macro).

#include <functional>
#include <memory>
#include <string>
#include <vector>

class GnomeWindowMenu
{
public:
    // changed is called on the GUI thread whenever the keys change.
    explicit GnomeWindowMenu(std::function<void()> changed);
    ~GnomeWindowMenu();
    GnomeWindowMenu(const GnomeWindowMenu &) = delete;
    GnomeWindowMenu &operator=(const GnomeWindowMenu &) = delete;

    // GTK accelerators ("<Alt>space"); none where GNOME's schema is not installed.
    std::vector<std::string> accelerators() const;

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};
