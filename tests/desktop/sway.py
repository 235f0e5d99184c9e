#!/usr/bin/python3
"""Quillo under the real sway (wlroots, headless, with XWayland and swaybar's tray), configured as
the README tells a user to: sway's stock configuration plus the README's binding of Alt+Space to
`quillo --toggle` (and a rule to place the panel that an earlier README asked for). sway has no shortcut portal and tiles normal windows, so the panel must float at
the one size its hints fix, say that Alt+Space cannot reach it (never "ALT SPACE"), and answer
`quillo --toggle`, the bound key and its tray item, with typing landing in the search field after
a show. sway centres a floating XWayland window whenever it maps it or the window changes size;
the panel must keep its place all the same, top right or where the user put it. Keys go in
through sway's virtual-keyboard protocol (wtype), as a user's keyboard would; screenshots come
from grim.

sway will not run as root: run.sh --unprivileged runs the whole session as an unprivileged user.
Run through run.sh: run.sh --unprivileged BUILD_DIR x11 sway.py
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import unittest

import pyatspi
from gi.repository import GLib

from desktop import find, press
from realdesktop import (HELPERS, QUILLO, TITLE, WATCHER, Desktop, Unavailable, call, field_text,
                         focused, geometry, has_owner, hides_and_shows, main, panel_window, run,
                         search_field, shortcut_texts_hold, sni_item, wait_for, work_area)
from x11wm import fixed_size

WIDTH, HEIGHT = 1440, 900
# The README's binding for sway, word for word but for the program's path, and the rule that an
# earlier README asked for, as a user's configuration may still hold it: Quillo's place wins.
BINDING = f"bindsym Mod1+space exec {QUILLO} --toggle"
OLD_RULE = f'for_window [title="^{TITLE}$"] move position 1046 45'
UNREACHABLE = "Alt+Space cannot reach Quillo here."
# The panel's sizes: full (without the shortcut notice) and folded into the tiny bar.
FULL, TINY = (370, 460), (320, 76)
FOOTER = "Bind a key to quillo --toggle"


class Sway(Desktop):
    name = "sway"

    def start(self):
        for binary in ("sway", "swaybar", "wtype", "grim"):
            if shutil.which(binary) is None:
                raise Unavailable(f"{binary} is not installed (scripts/install-deps installs it)")
        if os.geteuid() == 0:
            raise Unavailable("sway refuses to run as root: run this test through run.sh "
                              "--unprivileged, which runs its session as an unprivileged user")
        display_file = os.path.join(self.scratch, "display")
        config = os.path.join(self.scratch, "sway.config")
        with open("/etc/sway/config") as stock, open(config, "w") as f:
            # The stock wallpaper comes with a package sway only recommends; without it sway
            # shows its error bar over the top of the screen.
            f.write("".join(line for line in stock if not line.lstrip().startswith("output * bg")))
            f.write(f"\noutput HEADLESS-1 resolution {WIDTH}x{HEIGHT}\n{BINDING}\n{OLD_RULE}\n"
                    f"exec printenv DISPLAY > {display_file}\n")
        env = dict(os.environ, WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                   WLR_LIBINPUT_NO_DEVICES="1")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"):
            env.pop(name, None)
        self.compositor = self.start_process(["sway", "-c", config], env=env, log=self.log)
        runtime = os.environ["XDG_RUNTIME_DIR"]
        self.wait_compositor(lambda: glob.glob(f"{runtime}/sway-ipc.*.sock"), 30, "its IPC socket")
        os.environ["SWAYSOCK"] = glob.glob(f"{runtime}/sway-ipc.*.sock")[0]
        self.socket = os.path.basename(next(path for path in glob.glob(f"{runtime}/wayland-*")
                                            if not path.endswith(".lock")))
        # sway starts XWayland at the first X client; it names the display to what it starts.
        self.wait_compositor(lambda: os.path.getsize(display_file) if os.path.exists(display_file)
                             else 0, 30, "XWayland's display")
        with open(display_file) as f:
            os.environ["DISPLAY"] = f.read().strip()
        os.environ.pop("XAUTHORITY", None)
        self.wait_compositor(lambda: subprocess.run(["xprop", "-root", "-len", "0"],
                                                    capture_output=True).returncode == 0,
                             30, "an answering XWayland")
        self.publish_environment()
        # swaybar's tray must hold the watcher before Quillo starts, or Qt finds no tray.
        self.wait_compositor(self.swaybar_holds_the_tray, 30, "swaybar's tray")
        self.spotify.start()

    @staticmethod
    def swaybar_holds_the_tray():
        if not has_owner(WATCHER):
            return False
        pid = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "GetConnectionUnixProcessID", GLib.Variant("(s)", (WATCHER,)), "(u)")[0]
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip() == "swaybar"

    def tree(self):
        return json.loads(run("swaymsg", "-t", "get_tree", "--raw"))

    def panel_node(self):
        """sway's container of the panel, with whether it floats and the workspace it is on, as
        (node, floating, workspace); None while sway has none."""
        def walk(node, workspace):
            if node.get("type") == "workspace":
                workspace = node
            for floating, key in ((False, "nodes"), (True, "floating_nodes")):
                for child in node.get(key, []):
                    if child.get("name") == TITLE:
                        return child, floating, workspace
                    found = walk(child, workspace)
                    if found:
                        return found
            return None
        return walk(self.tree(), None)

    def press(self, *arguments):
        """Keys through sway's virtual keyboard, as from a keyboard plugged into the session."""
        subprocess.run(["wtype", *arguments], check=True, timeout=20)

    def alt_space(self):
        self.press("-M", "alt", "-k", "space", "-m", "alt")

    def screenshot(self, path):
        subprocess.run(["grim", path], check=True, timeout=30)


def shortcut_texts_are_true(shown):
    return (any(t.startswith(UNREACHABLE) for t in shown) and FOOTER in shown
            and not any("ALT SPACE" in t for t in shown))


class QuilloUnderSway(unittest.TestCase):
    """One user's session in order: each step starts where the one before left Quillo."""

    desktop = None

    @property
    def sway(self):
        return self.desktop

    def type_into_the_field(self, text):
        field = search_field()
        wait_for(lambda: focused(field), 10, "the search field to have the keyboard focus")
        # Each wtype brings a keyboard with a keymap of its own, which sway hands XWayland as the
        # keys come; seen here, the first key after such a change of keymap may not arrive. A
        # Shift tap takes that place, as on a real keyboard it would change nothing.
        self.sway.press("-k", "Shift_L", text)
        wait_for(lambda: text in field_text(field), 10,
                 f'"{text}" in the search field (it holds "{field_text(field)}")')

    def panel_at(self, right, top, size, when):
        """The panel floats at the size its hints fix (size, when given) with its top-right corner
        at (right, top) in X11's root coordinates, and sway's container is just that rectangle."""
        node, floating, _ = wait_for(self.sway.panel_node, 10, "the panel in sway's tree")
        self.assertTrue(floating, f"sway tiles the panel {when}: {node['rect']}")

        def placed():
            window = panel_window()
            if window is None:
                return False
            x, y, w, h = geometry(window)
            return ((w, h) == fixed_size(window) and (size is None or (w, h) == size)
                    and (x + w, y) == (right, top))
        # Tiled, the panel would fill the workspace; centred, it would sit mid-screen.
        try:
            wait_for(placed, 10, f"the panel {when} with its top-right corner at {(right, top)}")
        except AssertionError as error:
            raise AssertionError(f"{error}: {geometry(panel_window())}, hints "
                                 f"{fixed_size(panel_window())}") from None
        x, y, w, h = geometry(panel_window())
        rect = wait_for(self.sway.panel_node, 10, "the panel in sway's tree")[0]["rect"]
        self.assertEqual((rect["x"], rect["y"], rect["width"], rect["height"]), (x, y, w, h),
                         "sway's container and the panel's window differ")

    def panel_at_its_place(self, when, size=None):
        """The panel where Quillo puts it: 24 inside the right edge of the work area that X11
        reports, 45 below its top."""
        area_x, area_y, area_w, _ = work_area()
        self.panel_at(area_x + area_w - 24, area_y + 45, size, when)

    def test_01_the_panel_floats_at_the_size_its_hints_fix(self):
        self.sway.launch()
        node, floating, _ = wait_for(self.sway.panel_node, 10, "the panel in sway's tree")
        self.assertTrue(floating, f"sway tiles the panel: {node['rect']}")
        wait_for(lambda: geometry(panel_window())[2:] == fixed_size(panel_window()), 10,
                 "the panel at the size it asks for")

    def test_02_the_notice_is_there_after_5_s_and_after_polls(self):
        shortcut_texts_hold(self, shortcut_texts_are_true,
                            "the notice that Alt+Space cannot reach Quillo, the footer's "
                            "quillo --toggle and no ALT SPACE")

    def test_03_quillo_toggle_hides_and_shows_and_typing_lands(self):
        hides_and_shows(self.sway.toggle, "quillo --toggle")
        self.type_into_the_field("lofi")

    def test_04_the_readme_binding_of_alt_space_hides_and_shows(self):
        hides_and_shows(self.sway.alt_space, "Alt+Space (bound in sway)")
        self.type_into_the_field("key")

    def test_05_swaybar_tray_item_hides_and_shows(self):
        service, path = wait_for(lambda: sni_item(self.sway.quillo.pid), 10,
                                 "Quillo's item in swaybar's tray")
        # What swaybar sends for a click on the item (its default for button 1).
        hides_and_shows(lambda: call(service, path, "org.kde.StatusNotifierItem", "Activate",
                                     GLib.Variant("(ii)", (0, 0))), "the tray item")
        self.type_into_the_field("tray")

    def test_06_screenshot(self):
        shot = os.path.join(HELPERS, "sway-panel.png")
        self.sway.screenshot(shot)
        print(f"\nscreenshot: {shot}", file=sys.stderr)

    def test_07_the_panel_keeps_its_place_through_shows_and_changes_of_size(self):
        # The notice came at launch (sway has no shortcut portal), which made the panel taller.
        self.panel_at_its_place("after launch, the notice and shows")
        self.assertGreater(geometry(panel_window())[3], FULL[1], "the notice does not show")
        press("Dismiss")
        self.panel_at_its_place("after the notice went", FULL)
        # A query in the field keeps the panel open, as the user is busy with it.
        if find("Clear search", pyatspi.ROLE_PUSH_BUTTON):
            press("Clear search")
        press("Tiny player mode")
        self.panel_at_its_place("folded into the tiny bar", TINY)
        press("Keep full player open")
        self.panel_at_its_place("unfolded for good", FULL)
        hides_and_shows(self.sway.toggle, "quillo --toggle")
        self.panel_at_its_place("hidden and shown again", FULL)

    def test_08_a_place_the_user_chose_is_kept_through_changes_of_size_and_restarts(self):
        # Where a drag with the window manager's modifier would leave it: sway's own move.
        run("swaymsg", f"[title=\"^{TITLE}$\"] move absolute position 300 200")
        self.panel_at(300 + FULL[0], 200, FULL, "moved by the user")
        press("Tiny player mode")
        self.panel_at(300 + FULL[0], 200, TINY, "folded where the user put it")
        press("Keep full player open")
        self.panel_at(300 + FULL[0], 200, FULL, "unfolded where the user put it")
        hides_and_shows(self.sway.toggle, "quillo --toggle")
        self.panel_at(300 + FULL[0], 200, FULL, "hidden and shown again")
        self.sway.quit_quillo()
        self.sway.launch()
        self.panel_at(300 + FULL[0], 200, None, "after a restart")


if __name__ == "__main__":
    sys.exit(main(Sway, QuilloUnderSway))
