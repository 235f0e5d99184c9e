#!/usr/bin/python3
"""Quillo under real X11 window managers that keep Alt+Space for themselves, on an Xvfb of their
own: Xfce (xfwm4 with its settings store and xfce4-panel with a tray) and i3 with its stock
configuration (i3bar's tray). Neither has a shortcut portal, so Quillo's grab of Alt+Space is
refused: the panel must float at the top right, tell the truth about the shortcut (a notice
that stays through Spotify's polls, no "ALT SPACE" anywhere), and answer `quillo --toggle` and
its tray icon, with typing landing in the search field after a show. On plain X11 the keyboard is
the X server's, so keys and clicks go in through XTEST (xdotool), as a user's would.
Run through run.sh: run.sh BUILD_DIR x11 x11wm.py xfce|i3
"""
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

from gi.repository import GLib

from realdesktop import (HELPERS, Desktop, Unavailable, call, field_text, focused, geometry,
                         hides_and_shows, main, panel_window, run, search_field,
                         shortcut_texts_hold, sni_item, wait_for, work_area)

WIDTH, HEIGHT = 1440, 900
IN_USE = "Alt+Space is in use."
TRAY_REMINDER = "TRAY ICON  show / hide"

# A panel of one row at the top holding only the tray, so that no plugin missing here asks
# anything on the screen.
XFCE_PANEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


class X11Desktop(Desktop):
    """A window manager on an Xvfb of its own; Quillo is an X11 client as on any X11 desktop."""

    binary = ""

    def __init__(self):
        super().__init__()
        os.environ["XDG_SESSION_TYPE"] = "x11"

    def start(self):
        if shutil.which(self.binary) is None:
            raise Unavailable(f"{self.binary} is not installed (scripts/install-deps installs it)")
        read, write = os.pipe()
        self.compositor = self.start_process(
            ["Xvfb", "-noreset", "-nolisten", "tcp", "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
             "-displayfd", str(write)], pass_fds=(write,), log=self.log)
        os.close(write)
        with os.fdopen(read) as display:
            os.environ["DISPLAY"] = ":" + display.readline().strip()
        os.environ.pop("XAUTHORITY", None)
        self.wait_compositor(lambda: subprocess.run(["xprop", "-root", "-len", "0"],
                                                    capture_output=True).returncode == 0,
                             20, "an answering Xvfb")
        run("dbus-update-activation-environment", "DISPLAY", "XDG_CURRENT_DESKTOP",
            "XDG_SESSION_TYPE")
        self.start_desktop()
        self.spotify.start()

    def wait_tray(self):
        wait_for(lambda: "window id" in run("xprop", "-root", "-notype", "_NET_SUPPORTING_WM_CHECK")
                 and subprocess.run(["xdotool", "search", "--limit", "1", "--class", self.tray_class],
                                    capture_output=True).returncode == 0,
                 30, f"{self.name}'s tray")
        # The tray's window is mapped a moment before it takes the tray's selection.
        time.sleep(1)

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], check=True, timeout=30)

    def tray_icon(self):
        """Quillo's icon in the tray: the small viewable window of Quillo's own process."""
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.quillo.pid)],
                             capture_output=True, text=True).stdout.split()
        for window in ids:
            _, _, w, h = geometry(window)
            if w <= 64 and h <= 64:
                return window
        return None

    def click_tray_icon(self):
        """A click on Quillo's icon: on its XEmbed window, or, where the tray shows a
        StatusNotifierItem, the Activate the tray sends for a click."""
        item = sni_item(self.quillo.pid)
        if item:
            call(*item, "org.kde.StatusNotifierItem", "Activate", GLib.Variant("(ii)", (0, 0)))
            return
        icon = wait_for(self.tray_icon, 15, "Quillo's icon in the tray")
        x, y, w, h = geometry(icon)
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"],
                       check=True, timeout=10)


class Xfce(X11Desktop):
    name = "XFCE"
    binary = "xfwm4"
    tray_class = "xfce4-panel"

    def start_desktop(self):
        channels = os.path.join(os.environ["XDG_CONFIG_HOME"], "xfce4", "xfconf",
                                "xfce-perchannel-xml")
        os.makedirs(channels, exist_ok=True)
        with open(os.path.join(channels, "xfce4-panel.xml"), "w") as f:
            f.write(XFCE_PANEL)
        self.start_process(["xfwm4", "--compositor=off"], log=self.log)
        wait_for(lambda: "window id" in run("xprop", "-root", "-notype",
                                            "_NET_SUPPORTING_WM_CHECK"), 30, "xfwm4")
        self.start_process(["xfce4-panel", "--disable-wm-check"], log=self.log)
        self.wait_tray()


class I3(X11Desktop):
    name = "i3"
    binary = "i3"
    tray_class = "i3bar"

    def start_desktop(self):
        # The stock configuration as Debian installs it, without the first-run wizard.
        config = os.path.join(self.scratch, "i3.config")
        with open("/etc/i3/config") as stock, open(config, "w") as f:
            f.write("".join(line for line in stock if "i3-config-wizard" not in line))
        self.start_process(["i3", "-c", config], log=self.log)
        self.wait_tray()


def fixed_size(window):
    """The size the window's WM_NORMAL_HINTS fix (minimum = maximum), else None."""
    hints = run("xprop", "-id", window, "WM_NORMAL_HINTS")
    sizes = {which: tuple(int(n) for n in re.search(rf"{which} size: (\d+) by (\d+)", hints).groups())
             for which in ("minimum", "maximum") if f"{which} size" in hints}
    return sizes.get("minimum") if len(set(sizes.values())) == 1 and len(sizes) == 2 else None


class QuilloUnderAnX11WindowManager(unittest.TestCase):
    """One user's session in order: each step starts where the one before left Quillo."""

    desktop = None

    def type_into_the_field(self, text):
        field = search_field()
        wait_for(lambda: focused(field), 10, "the search field to have the keyboard focus")
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True, timeout=20)
        wait_for(lambda: text in field_text(field), 10, f'"{text}" in the search field')

    def shortcut_texts_are_true(self, shown):
        return (any(t.startswith(IN_USE) for t in shown) and TRAY_REMINDER in shown
                and not any("ALT SPACE" in t for t in shown))

    def test_01_the_panel_floats_top_right_of_the_work_area(self):
        self.desktop.launch()
        area_x, area_y, area_w, _ = work_area()
        # Floating, the panel has the one size its hints allow (taller than 460 while the notice
        # shows); tiled, it would fill the screen. The window manager may take a moment.
        try:
            wait_for(lambda: geometry(panel_window())[2:] == fixed_size(panel_window()), 10,
                     "the panel at the size it asks for")
        except AssertionError as error:
            raise AssertionError(f"{error}: {geometry(panel_window())}, hints "
                                 f"{fixed_size(panel_window())}") from None
        x, y, w, _ = geometry(panel_window())
        self.assertEqual(w, 370)
        self.assertEqual((x + w, y), (area_x + area_w - 24, area_y + 45))

    def test_02_the_notice_is_there_after_5_s_and_after_polls(self):
        shortcut_texts_hold(self, self.shortcut_texts_are_true,
                            "the shortcut notice, the tray in the footer and no ALT SPACE")

    def test_03_quillo_toggle_hides_and_shows_and_typing_lands(self):
        hides_and_shows(self.desktop.toggle, "quillo --toggle")
        self.type_into_the_field("lofi")

    def test_04_the_tray_icon_hides_and_shows(self):
        hides_and_shows(self.desktop.click_tray_icon, "the tray icon")
        self.type_into_the_field("tray")

    def test_99_screenshot(self):
        shot = os.path.join(HELPERS, f"{self.desktop.name.lower()}-panel.png")
        self.desktop.screenshot(shot)
        print(f"\nscreenshot: {shot}", file=sys.stderr)


if __name__ == "__main__":
    desktops = {"xfce": Xfce, "i3": I3}
    sys.exit(main(desktops[sys.argv[1]], QuilloUnderAnX11WindowManager))
