"""A real Wayland desktop without a screen for Quillo's tests: the compositor (KWin or GNOME Shell)
with its XWayland, the machine's desktop portal on the test's session bus, the fake Spotify, and
Quillo itself as users run it there (an X11 client of XWayland in a Wayland session).

Quillo's contents are read through the accessibility tree, its window through XWayland's X server
(reading only). Keys go in through the compositor, never through XTEST: XTEST injects inside
XWayland, where Quillo's X11 fallback would see them although no user's key ever would.

Runs inside run.sh, which gives it its own session bus and home.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import unittest

import pyatspi
from gi.repository import Gio, GLib

from desktop import (BUILD, QUILLO, SEARCH_FIELD, TITLE, FakeSpotify, call, field_text, find,  # noqa: F401
                     geometry, has_owner, panel_window, quillo_app, run, search_field, session_bus,
                     wait_find, wait_for)

HELPERS = os.path.join(BUILD, "tests", "desktop")
WAYLAND_WINDOW = os.path.join(HELPERS, "wayland-window")
WAYLAND_WINDOW_COLOUR = (0x3d, 0x5a, 0x80)  # what wayland_window.cpp paints
WIDTH, HEIGHT = 1440, 900
SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests
WATCHER = "org.kde.StatusNotifierWatcher"


def sni_item(pid):
    """The StatusNotifierItem of process pid among those the tray's watcher holds, as (bus name,
    object path); None without a watcher or such an item."""
    if not has_owner(WATCHER):
        return None
    items = call(WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
                 GLib.Variant("(ss)", (WATCHER, "RegisteredStatusNotifierItems")), "(v)")[0]
    for item in items:
        # GNOME's extension lists an item as "BUSNAME@/PATH", other watchers as "BUSNAME/PATH".
        service, slash, path = item.partition("/")
        service = service.rstrip("@")
        owner = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "GetConnectionUnixProcessID", GLib.Variant("(s)", (service,)), "(u)")[0]
        if owner == pid:
            return service, slash + path if path else "/StatusNotifierItem"
    return None


class Unavailable(Exception):
    """The desktop cannot start on this machine, for a reason outside Quillo."""


def tail(path, lines=25):
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except FileNotFoundError:
        return ""


def children(pid):
    """The processes whose parent is pid, as (pid, command line) pairs."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            if parent == pid:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    found.append((int(entry), f.read().decode().split("\0")[:-1]))
        except (OSError, IndexError, ValueError):
            continue
    return found


def listened_x_display(pid):
    """The X display (":1") whose socket process pid holds, else None."""
    inodes = set()
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            match = re.fullmatch(r"socket:\[(\d+)\]", target)
            if match:
                inodes.add(match.group(1))
    except OSError:
        return None
    with open("/proc/net/unix") as f:
        for line in f.readlines()[1:]:
            # Num RefCount Protocol Flags Type St Inode Path
            fields = line.split()
            if len(fields) >= 8 and fields[6] in inodes:
                match = re.fullmatch(r"@?/tmp/\.X11-unix/X(\d+)", fields[7])
                if match:
                    return ":" + match.group(1)
    return None


def signal_group(process, number):
    try:
        os.killpg(process.pid, number)
    except ProcessLookupError:
        pass


class Desktop:
    """What both desktops share: the processes started (stopped again in reverse order, also on
    failure), XWayland's display, the fake Spotify and Quillo."""

    name = ""  # XDG_CURRENT_DESKTOP
    socket = "wayland-quillo"

    def __init__(self):
        self.scratch = tempfile.mkdtemp(prefix="quillo-desktop-")
        self.processes = []
        self.quillo = None
        self.spotify = FakeSpotify()
        self.compositor = None
        self.log = os.path.join(self.scratch, "compositor.log")
        os.environ["XDG_CURRENT_DESKTOP"] = self.name
        os.environ["XDG_SESSION_TYPE"] = "wayland"

    def start_process(self, command, env=None, log=None, **options):
        output = open(log or os.devnull, "a")
        process = subprocess.Popen(command, env=env, stdout=options.pop("stdout", output),
                                   stderr=output, start_new_session=True, **options)
        output.close()
        self.processes.append(process)
        return process

    def wait_compositor(self, predicate, timeout, what):
        """Waits for the compositor to come up; its exit before then means the desktop cannot run
        here, which skips the test."""
        deadline = time.monotonic() + timeout
        while not predicate():
            if self.compositor.poll() is not None:
                raise Unavailable(f"the compositor exited with status {self.compositor.returncode} "
                                  f"before {what}:\n{tail(self.log)}")
            if time.monotonic() > deadline:
                raise Unavailable(f"no {what} after {timeout} s:\n{tail(self.log)}")
            time.sleep(0.1)

    def find_xwayland(self, timeout=30):
        """XWayland's display and its authority file, from the command line the compositor gave it;
        exported, so Quillo, the portal and the X readers here use them. KWin 6 starts XWayland
        only for the first X client, on the X socket it listens on meanwhile: there the display
        is that socket's, and the check that XWayland answers is that first client."""
        def xwayland():
            for _, argv in children(self.compositor.pid):
                if argv and os.path.basename(argv[0]) == "Xwayland":
                    return argv
            return None
        argv = display = None

        def started():
            nonlocal argv, display
            argv = xwayland()
            if argv is not None:
                display = next(a for a in argv if re.fullmatch(r":\d+", a))
            else:
                display = listened_x_display(self.compositor.pid)
            return display is not None
        self.wait_compositor(started, timeout, "XWayland or its X socket")
        os.environ["DISPLAY"] = display
        if argv and "-auth" in argv:
            os.environ["XAUTHORITY"] = argv[argv.index("-auth") + 1]
        else:
            os.environ.pop("XAUTHORITY", None)
        self.wait_compositor(lambda: subprocess.run(["xprop", "-root", "-len", "0"],
                                                    capture_output=True).returncode == 0,
                             timeout, "an answering XWayland")

    def publish_session(self, *more):
        """Before the compositor starts: KWin 6 and GNOME 48 have the bus start the portal while
        they start, and the portal keeps the bus's environment of that moment; it picks its back
        end by the desktop's name there."""
        os.environ["WAYLAND_DISPLAY"] = self.socket
        run("dbus-update-activation-environment", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP",
            "XDG_SESSION_TYPE", *more)

    def publish_environment(self):
        # The portal and its back end are started by the bus: they learn the displays from here.
        os.environ["WAYLAND_DISPLAY"] = self.socket
        names = ["DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE"]
        if "XAUTHORITY" in os.environ:
            names.append("XAUTHORITY")
        run("dbus-update-activation-environment", *names)

    def start_wayland_window(self):
        self.window = WaylandWindow(self)
        wait_for(self.window.active, 15, "the Wayland window to have the keyboard")

    def screenshot(self, path):
        """Saves what the compositor shows, as a PNG."""
        raise NotImplementedError

    def quillo_env(self):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.pop("QT_QPA_PLATFORM", None)
        return env

    def launch(self):
        """Starts Quillo as a user does and waits for its panel and accessibility tree."""
        self.quillo = subprocess.Popen([QUILLO], env=self.quillo_env(),
                                       stdout=open(os.path.join(self.scratch, "quillo.log"), "a"),
                                       stderr=subprocess.STDOUT)
        wait_for(panel_window, 20, "the panel's window on XWayland")
        wait_for(quillo_app, 20, "Quillo in the accessibility tree")

    def toggle(self):
        """Runs `quillo --toggle` as a key bound in the desktop's settings would."""
        result = subprocess.run([QUILLO, "--toggle"], env=self.quillo_env(), capture_output=True,
                                text=True, timeout=20)
        if result.returncode != 0:
            raise AssertionError(f"quillo --toggle exited with {result.returncode}: "
                                 f"{result.stdout}{result.stderr}")

    def quit_quillo(self):
        if self.quillo and self.quillo.poll() is None:
            self.quillo.terminate()
            try:
                self.quillo.wait(10)
            except subprocess.TimeoutExpired:
                self.quillo.kill()
                self.quillo.wait()
        wait_for(lambda: panel_window() is None, 10, "the panel to go")

    def close(self):
        if self.quillo and self.quillo.poll() is None:
            self.quillo.kill()
            self.quillo.wait()
        if self.spotify.process and self.spotify.process.poll() is None:
            self.spotify.quit()
        # Each was started in a process group of its own, with whatever it started itself; the
        # group goes even when its leader has already died.
        for process in reversed(self.processes):
            signal_group(process, signal.SIGTERM)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                pass
            signal_group(process, signal.SIGKILL)
            process.wait()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def print_logs(self):
        logs = [os.path.join(self.scratch, name) for name in ("compositor.log", "quillo.log")]
        for path in logs + [os.environ.get("QUILLO_DESKTOP_BUS_LOG", "")]:
            text = tail(path, 40)
            if text:
                print(f"--- the end of {os.path.basename(path)}:\n{text}", file=sys.stderr)


class WaylandWindow:
    """A maximised native Wayland window (wayland_window.cpp) that says where the keyboard is."""

    def __init__(self, desktop):
        env = dict(os.environ, QT_QPA_PLATFORM="wayland")
        env.pop("DISPLAY", None)
        self.lines = []
        self.process = desktop.start_process([WAYLAND_WINDOW], env=env, stdout=subprocess.PIPE,
                                             text=True)
        os.set_blocking(self.process.stdout.fileno(), False)

    def read(self):
        while True:
            line = self.process.stdout.readline()
            if not line:
                return self.lines
            self.lines.append(line.strip())

    def active(self):
        states = [line for line in self.read() if line in ("active", "inactive")]
        return bool(states) and states[-1] == "active"


class PanelChecks:
    """The steps both desktops share; mixed into each desktop's test case, where the first step
    launches Quillo."""

    desktop = None

    def test_01_the_panel_opens_top_right_of_the_work_area_and_above_others(self):
        self.desktop.launch()
        area_x, area_y, area_w, _ = work_area()
        window = panel_window()
        x, y, w, _ = geometry(window)
        self.assertEqual((x + w, y, w), (area_x + area_w - 24, area_y + 45, 370))
        self.assertIn("_NET_WM_STATE_ABOVE", window_states(window))

    def test_99_the_compositor_shows_the_panel_over_the_wayland_window(self):
        window = wait_for(panel_window, 10, "the panel")
        shot = os.path.join(HELPERS, f"{self.desktop.name.lower()}-panel.png")
        x, y, w, h = geometry(window)
        inside = (x + 20, y + 20, w - 40, h - 40)

        def panel_drawn():
            # A window just mapped fades in for a moment (the compositor's open animation).
            self.desktop.screenshot(shot)
            return covered_share(shot, inside, WAYLAND_WINDOW_COLOUR) < 0.05

        try:
            wait_for(panel_drawn, 10, "the compositor to draw the panel")
        except AssertionError:
            pass  # the assertion below says what the last screenshot shows
        print(f"\nscreenshot: {shot}", file=sys.stderr)
        self.assertLess(covered_share(shot, inside, WAYLAND_WINDOW_COLOUR), 0.05,
                        "the Wayland window shows where the panel should be")
        self.assertGreater(covered_share(shot, (20, HEIGHT - 120, 100, 100),
                                         WAYLAND_WINDOW_COLOUR), 0.95,
                           "the screenshot does not show the Wayland window")


# Quillo's window, read from XWayland's X server.

def work_area():
    """The first desktop's work area that the window manager publishes, else the whole screen
    (KWin publishes none on XWayland, and Qt then takes the screen): (x, y, width, height)."""
    published = run("xprop", "-root", "_NET_WORKAREA")
    if "=" in published:
        return tuple(int(v) for v in published.split("=", 1)[1].split(",")[:4])
    return geometry("root")


def window_states(window):
    return run("xprop", "-id", window, "_NET_WM_STATE")


# Quillo's contents, read through the accessibility tree.

def covered_share(png, rect, colour):
    """The share of rect's pixels in the PNG that have exactly colour (r, g, b)."""
    x, y, w, h = rect
    raw = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
                          "rgb:-"], check=True, capture_output=True, timeout=30).stdout
    pixels = len(raw) // 3
    same = sum(1 for i in range(0, pixels * 3, 3) if tuple(raw[i:i + 3]) == colour)
    return same / max(pixels, 1)


def texts():
    """Every text the panel shows, as a screen reader reads it."""
    app = quillo_app()
    if app is None:
        return []
    found = pyatspi.findAllDescendants(
        app, lambda a: a.getRole() in (pyatspi.ROLE_STATIC, pyatspi.ROLE_LABEL)
        and a.getState().contains(pyatspi.STATE_SHOWING))
    return [a.name for a in found]


def wait_texts(predicate, timeout, what):
    """Waits until predicate holds for the panel's texts; on failure says what the panel showed."""
    try:
        wait_for(lambda: predicate(texts()), timeout, what)
    except AssertionError as error:
        raise AssertionError(f"{error}; the panel shows {texts()}") from None


def hides_and_shows(action, what):
    """action hides the panel, and the same again shows it."""
    action()
    wait_for(lambda: panel_window() is None, 10, f"{what} to hide the panel")
    action()
    wait_for(panel_window, 10, f"{what} to show the panel")


def shortcut_texts_hold(test, predicate, what):
    """The shortcut's texts are true 5 s after launch and still after Spotify's polls (every
    1.5 s; a good reply clears the error line, never the notice), and the × button's help is
    plain Hide."""
    time.sleep(5)
    wait_texts(predicate, 10, what)
    test.assertIsNotNone(find("Hide", pyatspi.ROLE_PUSH_BUTTON),
                         "the × button's help is not plain Hide")
    time.sleep(4)
    test.assertTrue(predicate(texts()), f"the panel shows {texts()}")


def focused(acc):
    return acc.getState().contains(pyatspi.STATE_FOCUSED)


def main(desktop_class, test_class, sessions=3):
    """Starts the desktop, then runs the test case's steps in order against it. A desktop that
    cannot start here skips the test (exit 77) and says why. A session whose compositor took no
    pointer input at all (a step sets the desktop's input_dead; seen with GNOME 48's remote
    pointer) is started anew, up to sessions times."""
    for session in range(1, sessions + 1):
        status, input_dead = run_session(desktop_class, test_class)
        if not input_dead or session == sessions:
            return status
        print(f"the compositor took no pointer input in session {session}; starting a new one",
              flush=True)
    return 1


def run_session(desktop_class, test_class):
    """One desktop session through the test case's steps: (exit status, whether the session
    failed for taking no pointer input)."""
    desktop = desktop_class()
    started = time.monotonic()
    try:
        try:
            desktop.start()
        except Unavailable as reason:
            print(f"SKIP: {desktop.name} cannot run here: {reason}")
            return SKIP, False
        print(f"{desktop.name} session up in {time.monotonic() - started:.1f} s", flush=True)
        test_class.desktop = desktop
        suite = unittest.defaultTestLoader.loadTestsFromTestCase(test_class)
        result = unittest.TextTestRunner(verbosity=2, failfast=True).run(suite)
        if not result.wasSuccessful():
            desktop.print_logs()
            return 1, getattr(desktop, "input_dead", False)
        return 0, False
    except Exception:
        traceback.print_exc()
        desktop.print_logs()
        return 1, False
    finally:
        desktop.close()
        print(f"{desktop.name} test took {time.monotonic() - started:.1f} s")
