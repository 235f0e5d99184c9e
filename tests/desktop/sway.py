#!/usr/bin/python3
"""Quillo under the real sway (wlroots, headless, with XWayland and swaybar's tray), configured as
the README tells a user to: sway's stock configuration plus the README's rule that moves the
panel to the top right and its binding of Alt+Space to `quillo --toggle`. sway has no shortcut
portal and tiles normal windows, so the panel must float at the one size its hints fix, say that
Alt+Space cannot reach it (never "ALT SPACE"), and answer `quillo --toggle`, the bound key and its
tray item, with typing landing in the search field after a show. Keys go in through sway's
virtual-keyboard protocol (wtype), as a user's keyboard would; screenshots come from grim.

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

from gi.repository import GLib

from realdesktop import (HELPERS, QUILLO, TITLE, WATCHER, Desktop, Unavailable, call, field_text,
                         focused, geometry, has_owner, hides_and_shows, main, panel_window, run,
                         search_field, shortcut_texts_hold, sni_item, wait_for)
from x11wm import fixed_size

WIDTH, HEIGHT = 1440, 900
# The README's rule and binding for sway, word for word but for the program's path.
RULE = f'for_window [title="^{TITLE}$"] move position 1046 45'
BINDING = f"bindsym Mod1+space exec {QUILLO} --toggle"
RULE_X, RULE_Y = 1046, 45
UNREACHABLE = "Alt+Space cannot reach Quillo here."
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
            f.write(f"\noutput HEADLESS-1 resolution {WIDTH}x{HEIGHT}\n{RULE}\n{BINDING}\n"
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

    def panel_where_the_rule_puts_it(self, when):
        """The panel floats at the size its hints fix, at the top right where the README's rule
        puts it (counted from the top left of the workspace's area, below swaybar)."""
        node, floating, workspace = wait_for(self.sway.panel_node, 10, "the panel in sway's tree")
        self.assertTrue(floating, f"sway tiles the panel {when}: {node['rect']}")
        area = workspace["rect"]
        self.assertGreater(area["y"], 0, "swaybar is not at the top")
        expected = (area["x"] + RULE_X, area["y"] + RULE_Y, 370)
        # Tiled, the panel would fill the workspace; sway may take a moment to apply the rule.
        try:
            wait_for(lambda: geometry(panel_window())[2:] == fixed_size(panel_window())
                     and geometry(panel_window())[:3] == expected, 10,
                     f"the panel {when} at the size it asks for, at {expected}")
        except AssertionError as error:
            raise AssertionError(f"{error}: {geometry(panel_window())}, hints "
                                 f"{fixed_size(panel_window())}") from None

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

    @unittest.expectedFailure
    def test_07_the_panel_stays_where_the_rule_put_it(self):
        """sway 1.7 runs a for_window rule once in a window's life, at its first map, and centres a
        floating XWayland window again at every size it asks for; the panel changes size when the
        notice comes (at once at launch here) or goes, when results open and when the tiny bar
        unfolds, so it ends up centred. Once Quillo keeps its place under sway, this passes and
        fails the run as an unexpected success: drop the marker then."""
        self.panel_where_the_rule_puts_it("after launch, shows and a change of size")

if __name__ == "__main__":
    sys.exit(main(Sway, QuilloUnderSway))
