#!/usr/bin/python3
"""Quillo under the real GNOME Shell (Wayland, no screen) with the real desktop portal and its GNOME
back end; the tray item sits in the AppIndicator extension's tray. Keys and clicks go in through
mutter's remote-desktop interface, as a remote keyboard and mouse would.

GNOME 43's portal back end has no global shortcuts: Quillo says to bind a key to `quillo --toggle`,
and that command toggles the panel. GNOME 48's has them: the first bind opens GNOME's dialog (of
the Settings' shortcut provider), the user adds the shortcut there, and then Alt+Space toggles the
panel from any window, also after a restart without a dialog. GNOME's window menu keeps Alt+Space
by default: this user freed it before starting Quillo, and later gives it back to the window
menu, of which the panel tells. The test takes the path of the GNOME it finds.
Run through run.sh: run.sh BUILD_DIR gnome.py
"""
import glob
import os
import shutil
import subprocess
import sys
import time
import unittest

import pyatspi
from gi.repository import Gio, GLib

from realdesktop import (HEIGHT, HELPERS, QUILLO, SKIP, WIDTH, WATCHER, Desktop, PanelChecks, Unavailable,
                         WaylandWindow, call, field_text, focused, has_owner, main, panel_window, run,
                         search_field, session_bus, sni_item, texts, wait_for, wait_texts, work_area)

HERE = os.path.dirname(os.path.abspath(__file__))
DESKTOP_ENTRY = os.path.join(HERE, "..", "..", "data", "local.quillo.Quillo.desktop")
APPINDICATOR = "ubuntu-appindicators@ubuntu.com"
GNOME_PORTAL = "/usr/share/xdg-desktop-portal/portals/gnome.portal"
SHORTCUTS_PROVIDER = "/usr/share/dbus-1/services/org.gnome.Settings.GlobalShortcutsProvider.service"
FOOTER = "Bind a key to quillo --toggle"
ERROR_LINE = ("Alt+Space cannot reach Quillo here. Bind a key to \u201cquillo --toggle\u201d in your "
              "keyboard settings.")
CONFIRM = "Confirm the shortcut in GNOME's dialog."
WINDOW_MENU = ("GNOME keeps Alt+Space for its window menu. Free it in Settings \u2192 Keyboard \u2192 "
               "View and Customise Shortcuts \u2192 Windows \u2192 \u201cActivate the window menu\u201d, "
               "or choose another key in Settings \u2192 Apps \u2192 Quillo.")
TAKEN = "ALT SPACE  taken by the window menu"
BOUND = "ALT SPACE  show / hide"


def portal_binds_shortcuts():
    """Whether GNOME's portal back end here has global shortcuts: Debian 13's GNOME 48 has, Debian
    12's GNOME 43 has not."""
    try:
        with open(GNOME_PORTAL) as f:
            return "org.freedesktop.impl.portal.GlobalShortcuts" in f.read()
    except FileNotFoundError:
        return False


class GnomeShell(Desktop):
    name = "GNOME"
    frees_window_menu = True

    def __init__(self):
        super().__init__()
        self.shortcuts = portal_binds_shortcuts()

    def start(self):
        if shutil.which("gnome-shell") is None:
            raise Unavailable("gnome-shell is not installed (scripts/install-deps installs it)")
        if not os.path.isdir(f"/usr/share/gnome-shell/extensions/{APPINDICATOR}"):
            raise Unavailable("the AppIndicator extension is not installed")
        if self.shortcuts and not os.path.exists(SHORTCUTS_PROVIDER):
            raise Unavailable("GNOME's shortcut dialog (gnome-control-center) is not installed "
                              "(scripts/install-deps installs it)")
        # GNOME Shell will not start without a system bus: an empty one of its own.
        system_bus = self.start_process(
            ["dbus-daemon", "--nofork", "--print-address=1",
             f"--config-file={HERE}/bus/gnome/system.conf"], stdout=subprocess.PIPE, text=True)
        os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = system_bus.stdout.readline().strip()
        if self.shortcuts:
            self.install_desktop_entry()
            if self.frees_window_menu:
                # The user has freed Alt+Space from GNOME's window menu before the first start.
                self.keep_for_window_menu(False)
            # The pointer of the clicks passes the screen's corners, where the top left one
            # would open the overview.
            run("gsettings", "set", "org.gnome.desktop.interface", "enable-hot-corners", "false")
        else:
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
        if self.shortcuts:
            # GNOME 48 enables the extensions named when it starts only after its first start.
            run("gsettings", "set", "org.gnome.shell", "enabled-extensions", f"['{APPINDICATOR}']")
        self.publish_environment()
        # The extension's tray must be there before Quillo starts, or Qt falls back to XEmbed.
        wait_for(lambda: has_owner(WATCHER), 30, "the AppIndicator extension's tray")
        self.leave_the_overview()
        self.spotify.start()
        self.keyboard = RemoteInput()
        self.window = WaylandWindow(self)
        try:
            wait_for(self.window.active, 10, "the Wayland window to have the keyboard")
        except AssertionError:
            # Seen here now and then: the shell's start-up shows the overview again after it was
            # left, and the window waits there without the keyboard.
            self.leave_the_overview()
            self.keyboard.click(40, HEIGHT - 40)
            try:
                wait_for(self.window.active, 10, "a click to give the Wayland window the keyboard")
            except AssertionError as error:
                shot = os.path.join(HELPERS, "gnome-start.png")
                self.screenshot(shot, pointer=True)
                raise AssertionError(f"{error}; the window said {self.window.read()}; screenshot: {shot}") from None

    def install_desktop_entry(self):
        """Installs Quillo as a user's package does, where GLib finds its desktop entry and its
        program: the portal names a program by its desktop entry, and GNOME's dialog and settings
        by that entry. The portal, started while the shell starts, finds the program on its
        PATH."""
        applications = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        shutil.copy(DESKTOP_ENTRY, applications)
        os.environ["PATH"] = os.path.dirname(QUILLO) + os.pathsep + os.environ["PATH"]
        self.publish_session("PATH")

    @staticmethod
    def leave_the_overview():
        """The shell starts in the overview, where keys go to its search: to the desktop."""
        call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set",
             GLib.Variant("(ssv)", ("org.gnome.Shell", "OverviewActive", GLib.Variant("b", False))))

    @staticmethod
    def keep_for_window_menu(keep):
        """Gives Alt+Space to GNOME's window menu, as it is by default, or frees it, as in
        Settings → Keyboard → View and Customise Shortcuts → Windows."""
        key = ("org.gnome.desktop.wm.keybindings", "activate-window-menu")
        if keep:
            run("gsettings", "reset", *key)
        else:
            run("gsettings", "set", *key, "[]")

    def screenshot(self, path, pointer=False):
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
                         GLib.Variant("(bbs)", (pointer, False, path)), "(bs)", bus)
            if not ok:
                raise AssertionError("the shell took no screenshot")
        finally:
            Gio.bus_unown_name(owner)

    def tray_item(self):
        """Quillo's item among those the extension's tray holds, as (bus name, object path)."""
        return sni_item(self.quillo.pid)


class RemoteInput:
    """A keyboard and a mouse of mutter's remote-desktop interface: its keys reach whichever window
    has the focus, and its clicks whatever lies under the pointer, through the compositor like a
    local keyboard's and mouse's."""

    NAME = "org.gnome.Mutter.RemoteDesktop"
    SHIFT = 0xFFE1
    ALT = 0xFFE9
    SPACE = 0x20
    BUTTON_LEFT = 0x110  # evdev's BTN_LEFT

    def __init__(self):
        self.bus = session_bus()
        self.session = call(self.NAME, "/org/gnome/Mutter/RemoteDesktop", self.NAME,
                            "CreateSession", None, "(o)", self.bus)[0]
        self.call("Start")
        # The session's virtual keyboard is new: keys sent at once may get lost.
        time.sleep(1)

    def call(self, method, args=None):
        call(self.NAME, self.session, self.NAME + ".Session", method, args, "()", self.bus)

    def key(self, keysym, pressed):
        self.call("NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, pressed)))

    def type(self, text):
        # Seen here: the first key that reaches XWayland after mutter has moved its keyboard
        # focus there is dropped, whoever has the X focus; a Shift tap takes that place.
        for keysym in [self.SHIFT] + [ord(char) for char in text]:
            for pressed in (True, False):
                self.key(keysym, pressed)

    def alt_space(self):
        for keysym, pressed in ((self.ALT, True), (self.SPACE, True), (self.SPACE, False),
                                (self.ALT, False)):
            self.key(keysym, pressed)

    def click(self, x, y):
        """Moves the pointer to (x, y) on the screen and clicks there. Absolute motion needs a
        screen-cast stream, so the pointer goes to the bottom left corner first, where the
        screen's edges stop it, and from there by (x, y) relative to it."""
        self.call("NotifyPointerMotionRelative", GLib.Variant("(dd)", (-2.0 * WIDTH, 2.0 * HEIGHT)))
        time.sleep(0.3)
        self.call("NotifyPointerMotionRelative", GLib.Variant("(dd)", (float(x), float(y - HEIGHT + 1))))
        # As a hand does: the pointer moves a little on the button and rests there before it goes
        # down, and up again. Seen here: a click at the end of one long motion now and then
        # reached no window at all.
        time.sleep(0.3)
        for step in (1.0, -1.0):
            self.call("NotifyPointerMotionRelative", GLib.Variant("(dd)", (step, 0.0)))
            time.sleep(0.1)
        for pressed in (True, False):
            time.sleep(0.3)
            self.call("NotifyPointerButton", GLib.Variant("(ib)", (self.BUTTON_LEFT, pressed)))


def accessible_apps():
    desktop = pyatspi.Registry.getDesktop(0)
    return [app for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount))
            if app is not None]


def shortcut_dialog():
    """GNOME's "Add Keyboard Shortcuts" dialog, as its Add button, when it shows."""
    for app in accessible_apps():
        try:
            if app.name.lower() == "quillo":
                continue
            button = pyatspi.findDescendant(
                app, lambda a: a.name == "Add" and a.getRole() == pyatspi.ROLE_PUSH_BUTTON
                and a.getState().contains(pyatspi.STATE_SHOWING), True)
        except GLib.Error:
            continue
        if button is not None:
            return button
    return None


def on_screen(button):
    """Where a button of GNOME's dialog lies on the screen, as (x, y, width, height). GTK on
    Wayland knows places within its window only; mutter centres the dialog, which has no parent
    window, on the work area."""
    frame = button
    while frame is not None and frame.getRole() != pyatspi.ROLE_FRAME:
        frame = frame.parent
    _, _, frame_width, frame_height = frame.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    x, y, width, height = button.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    area_x, area_y, area_width, area_height = work_area()
    left = area_x + (area_width - frame_width) // 2
    top = area_y + (area_height - frame_height) // 2
    return left + x, top + y, width, height


class GnomeSteps(PanelChecks):
    """The steps every GNOME takes; each GNOME's test case adds its own."""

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

    def the_tray_item_toggles_the_panel(self):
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

    def quillo_toggle_toggles_the_panel(self):
        self.gnome.toggle()
        wait_for(lambda: panel_window() is None, 10, "quillo --toggle to hide the panel")
        self.back_in_the_wayland_window()
        self.gnome.toggle()
        wait_for(panel_window, 10, "quillo --toggle to show the panel")
        self.type_into_the_field("lofi")


class QuilloUnderGnome43(GnomeSteps, unittest.TestCase):
    """One user's session in order under a GNOME without global shortcuts: each step starts where
    the one before left Quillo."""

    def test_02_without_a_global_shortcut_quillo_says_what_to_bind(self):
        wait_texts(lambda shown: FOOTER in shown and ERROR_LINE in shown, 15,
                   "the footer and the error line to name quillo --toggle")

    def test_03_the_tray_item_registers_and_toggles_the_panel(self):
        self.the_tray_item_toggles_the_panel()

    def test_04_quillo_toggle_toggles_the_panel(self):
        self.quillo_toggle_toggles_the_panel()


class Gnome48Steps(GnomeSteps):
    """The steps of a GNOME whose portal binds global shortcuts after the user confirmed them in its
    dialog."""

    def screenshot(self, name):
        shot = os.path.join(HELPERS, f"gnome-{name}.png")
        self.gnome.screenshot(shot, pointer=True)
        print(f"\nscreenshot: {shot}", file=sys.stderr)

    def the_dialog_comes_and_the_panel_says_so(self):
        wait_for(shortcut_dialog, 20, "GNOME's shortcut dialog")
        wait_texts(lambda shown: CONFIRM in shown, 10, "the panel to ask for the dialog")
        self.screenshot("dialog")

    def click_add(self):
        # As a user whose click went nowhere clicks again: seen here on a loaded machine, the
        # dialog still settling where mutter puts it when the first click comes.
        for attempt in range(3):
            x, y, width, height = on_screen(wait_for(shortcut_dialog, 10, "GNOME's shortcut dialog"))
            self.gnome.keyboard.click(x + width // 2, y + height // 2)
            try:
                wait_for(lambda: shortcut_dialog() is None, 5,
                         f"a click on Add at {(x, y, width, height)} to close GNOME's dialog")
                return
            except AssertionError:
                self.screenshot(f"click-{attempt}")
        # Seen here in some GNOME 48 sessions: the whole session takes no pointer input, with the
        # pointer resting on Add (mutter's remote pointer, whatever Quillo does). The session is
        # started anew (realdesktop.main).
        self.gnome.input_dead = True
        raise AssertionError("GNOME's dialog took no click in three tries: the session takes no "
                             "pointer input")

    def the_panel_says_the_window_menu_keeps_the_key(self):
        try:
            wait_texts(lambda shown: WINDOW_MENU in shown and TAKEN in shown, 10,
                       "the panel to say that the window menu keeps Alt+Space")
        finally:
            self.screenshot("window-menu")

    def alt_space_toggles_from_the_wayland_window(self, when=""):
        self.gnome.keyboard.click(40, HEIGHT - 40)
        wait_for(self.gnome.window.active, 10, "a click to give the Wayland window the keyboard")
        self.assertIsNotNone(panel_window(), "clicking another window hid the panel")
        self.gnome.keyboard.alt_space()
        wait_for(lambda: panel_window() is None, 10, f"Alt+Space to hide the panel{when}")
        self.back_in_the_wayland_window()
        self.gnome.keyboard.alt_space()
        wait_for(panel_window, 10, f"Alt+Space to show the panel{when}")

    def freeing_the_key_gives_it_to_quillo(self, when):
        self.gnome.keep_for_window_menu(False)
        wait_texts(lambda shown: BOUND in shown and WINDOW_MENU not in shown, 15,
                   "the footer to name the bound Alt+Space")
        self.alt_space_toggles_from_the_wayland_window(when)


class QuilloUnderGnome48(Gnome48Steps, unittest.TestCase):
    """One user's session in order under GNOME 48, of a user who freed Alt+Space from GNOME's
    window menu before the first start: each step starts where the one before left Quillo."""

    def test_02_gnome_asks_in_its_dialog_and_the_panel_says_so(self):
        self.the_dialog_comes_and_the_panel_says_so()

    def test_03_a_click_on_add_binds_the_shortcut(self):
        self.click_add()
        wait_texts(lambda shown: BOUND in shown and CONFIRM not in shown, 15,
                   "the footer to name the added Alt+Space")

    def test_04_alt_space_from_a_wayland_window_toggles_and_typing_lands(self):
        self.alt_space_toggles_from_the_wayland_window()
        self.type_into_the_field("lofi")

    def test_05_after_a_restart_no_dialog_comes_and_the_key_works(self):
        self.gnome.quit_quillo()
        self.gnome.launch()
        # The portal answers a bind it asks the user about only after a click in the dialog.
        wait_texts(lambda shown: BOUND in shown, 15, "the footer to name Alt+Space again")
        self.assertIsNone(shortcut_dialog(), "GNOME asked again")
        self.alt_space_toggles_from_the_wayland_window(" after a restart")
        self.type_into_the_field("jazz")

    def test_06_with_gnomes_default_the_panel_says_the_window_menu_keeps_the_key(self):
        self.gnome.keep_for_window_menu(True)
        self.the_panel_says_the_window_menu_keeps_the_key()

    def test_07_freed_again_the_key_works_again(self):
        self.freeing_the_key_gives_it_to_quillo(" once freed again")

    def test_08_the_tray_item_registers_and_toggles_the_panel(self):
        self.the_tray_item_toggles_the_panel()

    def test_09_quillo_toggle_toggles_the_panel(self):
        self.quillo_toggle_toggles_the_panel()


class QuilloUnderGnome48WithItsWindowMenu(Gnome48Steps, unittest.TestCase):
    """Under GNOME 48 with GNOME's default settings, Alt+Space in its window menu: after Add the
    panel says so, and once the user frees the key it works at once, without a restart."""

    def test_02_gnome_asks_in_its_dialog(self):
        self.the_dialog_comes_and_the_panel_says_so()

    def test_03_after_add_the_panel_says_the_window_menu_keeps_the_key(self):
        self.click_add()
        self.the_panel_says_the_window_menu_keeps_the_key()

    def test_04_freed_the_key_works_at_once_and_typing_lands(self):
        self.freeing_the_key_gives_it_to_quillo(" once freed")
        self.type_into_the_field("lofi")


class GnomeShellWithItsWindowMenu(GnomeShell):
    frees_window_menu = False


if __name__ == "__main__":
    if sys.argv[1:] == ["window-menu"]:
        if not portal_binds_shortcuts():
            print("SKIP: GNOME here has no shortcut portal (GNOME 48 has), so no window menu to tell of")
            sys.exit(SKIP)
        sys.exit(main(GnomeShellWithItsWindowMenu, QuilloUnderGnome48WithItsWindowMenu))
    sys.exit(main(GnomeShell, QuilloUnderGnome48 if portal_binds_shortcuts() else QuilloUnderGnome43))
