#!/usr/bin/python3
"""Quillo under the real KWin (Plasma's compositor, Wayland, no screen) with the real desktop portal
and its KDE back end: the portal binds Alt+Space in KWin's global shortcuts, and a real Alt+Space,
pressed through KWin's fake-input protocol while a native Wayland window has the keyboard, shows
and hides the panel. Run through run.sh: run.sh BUILD_DIR kwin.py
"""
import glob
import os
import shutil
import subprocess
import sys
import unittest

from gi.repository import Gio, GLib

import pyatspi
from realdesktop import (HEIGHT, HELPERS, WIDTH, Desktop, PanelChecks, Unavailable, field_text,
                         focused, main, panel_window, search_field, wait_for, wait_texts)

FAKE_INPUT = os.path.join(HELPERS, "kwin-fake-input")
ALT_SPACE = ["key", "leftalt", "down", "key", "space", "down", "key", "space", "up",
             "key", "leftalt", "up"]


class KWin(Desktop):
    name = "KDE"

    def start(self):
        binary = shutil.which("kwin_wayland")
        if binary is None:
            raise Unavailable("kwin_wayland is not installed (scripts/install-deps installs it)")
        # The installed binary carries the file capability cap_sys_resource, which the kernel
        # refuses to grant where the bounding set lacks it; a copy carries none.
        kwin = os.path.join(self.scratch, "kwin_wayland")
        shutil.copy(binary, kwin)
        # Any client may then use fake input and take screenshots.
        env = dict(os.environ, KWIN_WAYLAND_NO_PERMISSION_CHECKS="1",
                   KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1")
        self.publish_session()
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        self.compositor = self.start_process(
            [kwin, "--virtual", "--xwayland", "--socket", self.socket, "--width", str(WIDTH),
             "--height", str(HEIGHT), "--no-lockscreen"], env=env,
            log=self.log)
        runtime = os.environ["XDG_RUNTIME_DIR"]
        self.wait_compositor(lambda: os.path.exists(os.path.join(runtime, self.socket)), 30,
                             "its Wayland socket")
        self.find_xwayland()
        self.publish_environment()
        self.spotify.start()
        self.start_wayland_window()

    def press(self, *actions):
        """Real input through KWin, as from a keyboard and a mouse."""
        subprocess.run([FAKE_INPUT, *actions], check=True, timeout=10)

    def alt_space(self):
        self.press(*ALT_SPACE)

    def focus_wayland_window(self):
        """Clicks the Wayland window (at its bottom left, far from the panel) through KWin."""
        self.press("move", "40", str(HEIGHT - 40), "click", "left")
        wait_for(self.window.active, 10, "the Wayland window to have the keyboard")

    def screenshot(self, path):
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        if not glob.glob("/dev/dri/renderD*") and not self.can_screenshot(bus):
            # KWin 6's screenshots come from an effect that needs OpenGL compositing, which its
            # virtual output offers only on a GPU's render node; without one it paints with
            # QPainter and has no screenshot interface.
            raise unittest.SkipTest("KWin takes no screenshots without a GPU render node "
                                    "(/dev/dri/renderD*): its screenshot effect needs OpenGL")
        read, write = os.pipe()
        fds = Gio.UnixFDList.new()
        fds.append(write)
        os.close(write)
        result, _ = bus.call_with_unix_fd_list_sync(
            "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
            "CaptureArea", GLib.Variant("(iiuua{sv}h)", (0, 0, WIDTH, HEIGHT, {}, 0)),
            GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 10000, fds, None)
        del fds  # KWin holds the pipe's writing end alone now, so the read below ends
        info = result.unpack()[0]
        with os.fdopen(read, "rb") as pipe:
            pixels = pipe.read()
        # 32-bit ARGB in the machine's order: blue, green, red, alpha bytes.
        subprocess.run(["convert", "-size", f"{info['width']}x{info['height']}", "-depth", "8",
                        "bgra:-", path], input=pixels, check=True, timeout=30)


    @staticmethod
    def can_screenshot(bus):
        try:
            bus.call_sync("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                          "org.freedesktop.DBus.Introspectable", "Introspect", None,
                          GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None)
            return True
        except GLib.Error:
            return False


def kglobalaccel_components():
    """The components in KWin's global shortcuts that hold a shortcut named toggle."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def call(path, interface, method, reply):
        return bus.call_sync("org.kde.kglobalaccel", path, interface, method, None,
                             GLib.VariantType(reply), Gio.DBusCallFlags.NONE, 5000,
                             None).unpack()[0]
    found = []
    for path in call("/kglobalaccel", "org.kde.KGlobalAccel", "allComponents", "(ao)"):
        names = call(path, "org.kde.kglobalaccel.Component", "shortcutNames", "(as)")
        if "toggle" in names:
            found.append(path)
    return sorted(found)


def bound_to_alt_space(shown):
    return "ALT SPACE  show / hide" in shown and not any(
        "quillo --toggle" in text or "in use" in text or "cannot reach" in text for text in shown)


class QuilloUnderKWin(PanelChecks, unittest.TestCase):
    """One user's session in order: each step starts where the one before left Quillo."""

    @property
    def kwin(self):
        return self.desktop

    def test_02_the_portal_binds_alt_space(self):
        wait_texts(bound_to_alt_space, 15,
                   "the footer to name the bound Alt+Space, and no shortcut message")
        self.__class__.components = wait_for(kglobalaccel_components, 10,
                                             "Quillo's shortcut in KWin's global shortcuts")

    def test_03_alt_space_from_a_wayland_window_toggles_both_ways(self):
        self.kwin.focus_wayland_window()
        self.assertIsNotNone(panel_window(), "clicking another window hid the panel")
        self.kwin.alt_space()
        wait_for(lambda: panel_window() is None, 10, "Alt+Space to hide the panel")
        self.kwin.focus_wayland_window()
        self.kwin.alt_space()
        wait_for(panel_window, 10, "Alt+Space to show the panel")

    def test_04_typing_right_after_the_show_fills_the_search_field(self):
        field = search_field()
        wait_for(lambda: focused(field), 5, "the search field to have the keyboard focus")
        self.kwin.press("type", "lofi")
        wait_for(lambda: field_text(field) == "lofi", 5,
                 f'"lofi" in the search field (it holds "{field_text(field)}")')

    def test_05_the_pointer_clicks_and_scrolls_in_the_panel(self):
        """As a user's mouse does, through KWin: the first pointer events that reach XWayland
        make it announce its pointer devices again, which once crashed Qt's X input code."""
        field = search_field()
        x, y, width, height = field.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.kwin.press("move", str(x + width // 2), str(y + height // 2), "click", "left")
        wait_for(lambda: focused(field), 5, "a click to give the search field the focus")
        self.kwin.press("scroll", "2", "scroll", "-2")
        self.assertIsNone(self.kwin.quillo.poll(), "Quillo ended under the pointer")
        field = search_field()
        self.kwin.press("move", str(x + width // 2), str(y + height // 2), "click", "left")
        self.kwin.press("type", "ok")
        wait_for(lambda: field_text(field).endswith("ok"), 5,
                 f'"ok" typed after the clicks (the field holds "{field_text(field)}")')

    def test_06_after_a_restart_the_key_still_works(self):
        self.kwin.quit_quillo()
        self.kwin.launch()
        wait_texts(bound_to_alt_space, 15, "the footer to name Alt+Space again")
        # The same component: the session token was kept, so no earlier launch holds the key.
        self.assertEqual(kglobalaccel_components(), self.components)
        self.kwin.focus_wayland_window()
        self.kwin.alt_space()
        wait_for(lambda: panel_window() is None, 10, "Alt+Space to hide the panel after a restart")
        self.kwin.focus_wayland_window()
        self.kwin.alt_space()
        wait_for(panel_window, 10, "Alt+Space to show the panel after a restart")


if __name__ == "__main__":
    sys.exit(main(KWin, QuilloUnderKWin))
