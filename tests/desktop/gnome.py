#!/usr/bin/python3
"""Quillo under the real GNOME Shell 43 (Wayland, no screen) with the real desktop portal and its
GNOME back end, which has no global shortcuts: Quillo says to bind a key to `quillo --toggle`,
that command toggles the panel, and the tray item sits in the AppIndicator extension's tray. Keys
are typed through mutter's remote-desktop interface, as a remote keyboard would.
Run through run.sh: run.sh BUILD_DIR gnome.py
"""
import glob
import os
import shutil
import subprocess
import sys
import time
import unittest

from gi.repository import Gio, GLib

from realdesktop import (HEIGHT, WIDTH, WATCHER, Desktop, PanelChecks, Unavailable, call,
                         field_text, focused, has_owner, main, panel_window, run, search_field,
                         session_bus, sni_item, wait_for, wait_texts)

HERE = os.path.dirname(os.path.abspath(__file__))
APPINDICATOR = "ubuntu-appindicators@ubuntu.com"
FOOTER = "Bind a key to quillo --toggle"
ERROR_LINE = ("Alt+Space cannot reach Quillo here. Bind a key to \u201cquillo --toggle\u201d in your "
              "keyboard settings.")


class GnomeShell(Desktop):
    name = "GNOME"

    def start(self):
        if shutil.which("gnome-shell") is None:
            raise Unavailable("gnome-shell is not installed (scripts/install-deps installs it)")
        if not os.path.isdir(f"/usr/share/gnome-shell/extensions/{APPINDICATOR}"):
            raise Unavailable("the AppIndicator extension is not installed")
        # GNOME Shell will not start without a system bus: an empty one of its own.
        system_bus = self.start_process(
            ["dbus-daemon", "--nofork", "--print-address=1",
             f"--config-file={HERE}/bus/gnome/system.conf"], stdout=subprocess.PIPE, text=True)
        os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = system_bus.stdout.readline().strip()
        run("gsettings", "set", "org.gnome.shell", "enabled-extensions", f"['{APPINDICATOR}']")
        run("gsettings", "set", "org.gnome.shell", "welcome-dialog-last-shown-version", "'999'")
        self.compositor = self.start_process(
            ["gnome-shell", "--headless", "--wayland", "--wayland-display", self.socket,
             "--virtual-monitor", f"{WIDTH}x{HEIGHT}"], log=self.log)
        runtime = os.environ["XDG_RUNTIME_DIR"]
        self.wait_compositor(lambda: os.path.exists(os.path.join(runtime, self.socket)), 60,
                             "its Wayland socket")
        self.find_xwayland(60)
        if "XAUTHORITY" not in os.environ:
            os.environ["XAUTHORITY"] = glob.glob(f"{runtime}/.mutter-Xwaylandauth.*")[0]
        self.wait_compositor(lambda: has_owner("org.gnome.Shell"), 60, "org.gnome.Shell on the bus")
        self.publish_environment()
        # The extension's tray must be there before Quillo starts, or Qt falls back to XEmbed.
        wait_for(lambda: has_owner(WATCHER), 30, "the AppIndicator extension's tray")
        # The shell starts in the overview, where keys go to its search: to the desktop.
        call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set",
             GLib.Variant("(ssv)", ("org.gnome.Shell", "OverviewActive", GLib.Variant("b", False))))
        self.spotify.start()
        self.keyboard = RemoteKeyboard()
        self.start_wayland_window()

    def screenshot(self, path):
        # The shell takes screenshots only for a few callers, named by their bus names; on this
        # private bus the test may take the screenshot tool's name.
        bus = session_bus()
        owned = []
        owner = Gio.bus_own_name_on_connection(bus, "org.gnome.Screenshot",
                                               Gio.BusNameOwnerFlags.NONE,
                                               lambda *_: owned.append(True), None)
        context = GLib.MainContext.default()
        wait_for(lambda: (context.iteration(False), owned)[1], 10, "the screenshot tool's name")
        try:
            ok, _ = call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                         "org.gnome.Shell.Screenshot", "Screenshot",
                         GLib.Variant("(bbs)", (False, False, path)), "(bs)", bus)
            if not ok:
                raise AssertionError("the shell took no screenshot")
        finally:
            Gio.bus_unown_name(owner)

    def tray_item(self):
        """Quillo's item among those the extension's tray holds, as (bus name, object path)."""
        return sni_item(self.quillo.pid)


class RemoteKeyboard:
    """A keyboard of mutter's remote-desktop interface: its keys reach whichever window has
    the focus, through the compositor like a local keyboard's."""

    NAME = "org.gnome.Mutter.RemoteDesktop"

    def __init__(self):
        self.bus = session_bus()
        self.session = call(self.NAME, "/org/gnome/Mutter/RemoteDesktop", self.NAME,
                            "CreateSession", None, "(o)", self.bus)[0]
        self.call("Start")
        # The session's virtual keyboard is new: keys sent at once may get lost.
        time.sleep(1)

    def call(self, method, args=None):
        call(self.NAME, self.session, self.NAME + ".Session", method, args, "()", self.bus)

    SHIFT = 0xFFE1

    def type(self, text):
        # Seen here: the first key that reaches XWayland after mutter has moved its keyboard
        # focus there is dropped, whoever has the X focus; a Shift tap takes that place.
        for keysym in [self.SHIFT] + [ord(char) for char in text]:
            for pressed in (True, False):
                self.call("NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, pressed)))


class QuilloUnderGnome(PanelChecks, unittest.TestCase):
    """One user's session in order: each step starts where the one before left Quillo."""

    @property
    def gnome(self):
        return self.desktop

    def back_in_the_wayland_window(self):
        """As a user who hid the panel is: mutter has given the keyboard back to the window
        below before the panel is asked for again."""
        wait_for(self.gnome.window.active, 5, "the Wayland window to have the keyboard again")

    def type_into_the_field(self, text):
        field = search_field()
        wait_for(lambda: focused(field), 5, "the search field to have the keyboard focus")
        # Seen here, with the X focus on the panel and the field focused: now and then mutter's
        # virtual keyboard loses the keys of a whole burst, or its first ones, on their way to
        # XWayland. A second burst then arrives; keys sent to another window never would.
        for _ in range(3):
            self.gnome.keyboard.type(text)
            try:
                wait_for(lambda: text in field_text(field), 2, "")
                return
            except AssertionError:
                pass
        raise AssertionError(f'"{text}" never reached the search field (it holds "{field_text(field)}"); '
                             f"the Wayland window got {self.gnome.window.read()[-4:]}")

    def test_02_without_a_global_shortcut_quillo_says_what_to_bind(self):
        wait_texts(lambda shown: FOOTER in shown and ERROR_LINE in shown, 15,
                   "the footer and the error line to name quillo --toggle")

    def test_03_the_tray_item_registers_and_toggles_the_panel(self):
        service, path = wait_for(self.gnome.tray_item, 15, "Quillo's item in the tray")

        def activate():
            call(service, path, "org.kde.StatusNotifierItem", "Activate",
                 GLib.Variant("(ii)", (0, 0)))
        activate()
        wait_for(lambda: panel_window() is None, 10, "the tray to hide the panel")
        self.back_in_the_wayland_window()
        activate()
        wait_for(panel_window, 10, "the tray to show the panel")
        self.type_into_the_field("tray")

    def test_04_quillo_toggle_toggles_the_panel(self):
        self.gnome.toggle()
        wait_for(lambda: panel_window() is None, 10, "quillo --toggle to hide the panel")
        self.back_in_the_wayland_window()
        self.gnome.toggle()
        wait_for(panel_window, 10, "quillo --toggle to show the panel")
        self.type_into_the_field("lofi")


if __name__ == "__main__":
    sys.exit(main(GnomeShell, QuilloUnderGnome))
