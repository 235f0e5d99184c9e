"""What the end-to-end tests and the whole-program benchmarks drive: the fake peers (Spotify on the
session bus, the web services on port 443 under their published names), the window manager, the
panel's window through X and its contents through the accessibility tree (AT-SPI).

Runs inside tests/e2e/run.sh, which gives it a network namespace where the service hosts are
127.0.0.1 and the fake services' certificate is the only trusted authority.
"""
import contextlib
import os
import re
import shutil
import subprocess
import tempfile
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

# pyatspi still calls the older names of libatspi's interfaces.
warnings.filterwarnings("ignore", category=DeprecationWarning)

BUILD = os.path.abspath(os.environ.get("QUILLO_BUILD_DIR", "build"))
QUILLO = os.path.join(BUILD, "src", "quillo")
FAKE_SPOTIFY = os.path.join(BUILD, "tests", "fixtures", "spotify", "fake-spotify")
FAKE_SERVICES = os.path.join(BUILD, "tests", "e2e", "fake-services")
CERTS = "/etc/ssl/certs"
SERVICE_HOSTS = ["accounts.spotify.com", "api.spotify.com", "i.scdn.co"]
CLIENT_ID = "0123456789abcdefABCDEF0123456789"  # what the fake accounts service accepts
TITLE = "Spotify Quillo"
SEARCH_FIELD = "Find a song or artist"


def wait_for(predicate, timeout=10.0, what="the condition"):
    """Polls predicate until it gives something true; returns that, or fails the test."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def run(*command, env=None, timeout=30):
    return subprocess.run(command, check=True, capture_output=True, text=True, env=env,
                          timeout=timeout).stdout


# The session bus: the fake peers' control interfaces, the desktop's services.

def session_bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(name, path, interface, method, args=None, reply="()", bus=None):
    result = (bus or session_bus()).call_sync(name, path, interface, method, args,
                                              GLib.VariantType(reply), Gio.DBusCallFlags.NONE,
                                              10000, None)
    return result.unpack()


def has_owner(name):
    return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]


class FakeSpotify:
    NAME = "org.mpris.MediaPlayer2.spotify"

    def __init__(self):
        self.process = None

    def start(self):
        self.process = subprocess.Popen([FAKE_SPOTIFY])
        wait_for(lambda: has_owner(self.NAME), what="the fake Spotify on the bus")

    def quit(self):
        self.process.terminate()
        self.process.wait(5)
        wait_for(lambda: not has_owner(self.NAME), what="Spotify to leave the bus")

    def configure(self, **state):
        values = {key: GLib.Variant("s" if isinstance(v, str) else "x" if isinstance(v, int)
                                    and not isinstance(v, bool) else "b" if isinstance(v, bool)
                                    else "d", v) for key, v in state.items()}
        call(self.NAME, "/FakeSpotify", "local.quillo.FakeSpotify", "Configure",
             GLib.Variant("(a{sv})", (values,)))

    def calls(self):
        return call(self.NAME, "/FakeSpotify", "local.quillo.FakeSpotify", "Calls", None, "(as)")[0]

    def commands(self):
        return [c for c in self.calls() if not c.startswith("GetAll")]

    def clear(self):
        call(self.NAME, "/FakeSpotify", "local.quillo.FakeSpotify", "ClearCalls")


class FakeServices:
    NAME = "local.quillo.FakeServices"
    process = None

    def start(self):
        pem = os.path.join(CERTS, "quillo-e2e.pem")
        command = [FAKE_SERVICES, "--port", "443", "--certificate", pem]
        for host in SERVICE_HOSTS:
            command += ["--host", host]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise RuntimeError("the fake services did not start")
        # The only authority trusted here: for Qt's hashed lookup and for curl's bundle.
        shutil.copy(pem, os.path.join(CERTS, "ca-certificates.crt"))
        run("openssl", "rehash", CERTS)

    def ask(self, method, reply):
        return call(self.NAME, "/", self.NAME, method, None, reply)[0]

    def stop(self):
        self.process.terminate()
        self.process.wait(5)
        self.process.stdout.close()


# The desktop: the panel's window through X, its contents through AT-SPI.

def panel_window():
    """The id of Quillo's panel when it is mapped, else None."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for match in re.finditer(rf'^\s*(0x[0-9a-f]+) "{TITLE}":', tree, re.M):
        info = subprocess.run(["xwininfo", "-id", match.group(1)], capture_output=True,
                              text=True).stdout
        if "Map State: IsViewable" in info:
            return match.group(1)
    return None


def geometry(window):
    """The window's frame in root coordinates, or the root's: (x, y, width, height)."""
    where = ["-root"] if window == "root" else ["-id", window]
    fields = dict(line.strip().split(":", 1) for line in run("xwininfo", *where).splitlines()
                  if ":" in line)
    return tuple(int(fields[key].strip()) for key in ("Absolute upper-left X",
                                                      "Absolute upper-left Y", "Width", "Height"))


def quillo_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name.lower() == "quillo":
            return app
    return None


def find(name, role=None, within=None):
    """The first showing accessible with this name (and role), or None."""
    root = within or quillo_app()
    if root is None:
        return None

    def matches(acc):
        try:
            return (acc.name == name and (role is None or acc.getRole() == role)
                    and acc.getState().contains(pyatspi.STATE_SHOWING))
        except GLib.Error:
            return False
    return pyatspi.findDescendant(root, matches, True)


def wait_find(name, role=None, timeout=10.0):
    return wait_for(lambda: find(name, role), timeout, f'"{name}" in the panel')


def press(name):
    acc = wait_find(name, pyatspi.ROLE_PUSH_BUTTON)
    action = acc.queryAction()
    for index in range(action.nActions):
        if action.getName(index) in ("press", "Press", "click"):
            action.doAction(index)
            return
    action.doAction(0)


def centre(acc):
    extents = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def click_at(x, y):
    # No --sync: it waits for a motion that never comes when the pointer is already there.
    run("xdotool", "mousemove", str(x), str(y), "click", "1")


def enabled(acc):
    return acc.getState().contains(pyatspi.STATE_ENABLED)


def screen_size():
    out = run("xdotool", "getdisplaygeometry").split()
    return int(out[0]), int(out[1])


OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
"""

# Stands in for the desktop's opener: records every address, and follows the sign-in page the
# way a browser would (the fake accounts service sends it straight back to the redirect).
OPENER = """#!/bin/sh
printf '%s\\n' "$1" >> "{log}"
case "$1" in
  https://accounts.spotify.com/authorize*) curl -s -L -o /dev/null "$1" & ;;
esac
exit 0
"""


class Session:
    """The desktop the program runs in: openbox without key bindings of its own (so Alt+Space is
    free), the fake services and Spotify, and an opener that records what Quillo asks to open."""

    def __init__(self):
        self.scratch = tempfile.mkdtemp()
        self.opened = os.path.join(self.scratch, "opened")
        self.processes = []
        bin_dir = os.path.join(self.scratch, "bin")
        os.mkdir(bin_dir)
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as f:
            f.write(OPENER.replace("{log}", self.opened))
        os.chmod(opener, 0o755)
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"],
                        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.quillo = None
        self.services = FakeServices()
        self.spotify = FakeSpotify()

    def start(self, window_manager=True):
        if window_manager:
            self.start_window_manager()
            self.start_tray()
        self.services.start()
        self.spotify.start()

    def start_tray(self):
        """trayer, an XEmbed tray at the bottom right."""
        self.processes.append(subprocess.Popen(
            ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
             "--height", "32", "--transparent", "false"], stderr=subprocess.DEVNULL))
        wait_for(self.tray_dock, what="the tray")

    @staticmethod
    def tray_dock():
        out = subprocess.run(["xdotool", "search", "--name", "^panel$"],
                             capture_output=True, text=True).stdout.split()
        return out[0] if out else None

    def click_tray(self):
        """Clicks Quillo's icon, the one icon in the tray."""
        run("xdotool", "mousemove", "--window", self.tray_dock(), "12", "16", "click", "1")

    def start_window_manager(self):
        rc = os.path.join(self.scratch, "openbox.xml")
        with open(rc, "w") as f:
            f.write(OPENBOX_RC)
        self.processes.append(subprocess.Popen(["openbox", "--config-file", rc],
                                               stderr=subprocess.DEVNULL))
        wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in run("xprop", "-root"),
                 what="openbox")

    def launch(self):
        """Starts Quillo and waits for its panel and its accessibility tree."""
        self.quillo = subprocess.Popen([QUILLO], env=self.env)
        wait_for(panel_window, 15, "the panel's window")
        wait_for(quillo_app, 15, "Quillo in the accessibility tree")
        return self.quillo

    def stop_quillo(self):
        if self.quillo and self.quillo.poll() is None:
            self.quillo.terminate()
            self.quillo.wait(5)

    def close(self):
        self.stop_quillo()
        if self.services.process:
            self.services.stop()
        for process in [self.spotify.process] + self.processes:
            if process and process.poll() is None:
                process.terminate()
                process.wait(5)
        shutil.rmtree(self.scratch, ignore_errors=True)

    def opened_urls(self):
        try:
            with open(self.opened) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []


def sign_in(session):
    """Connects the Web search through the settings, as a user does the first time."""
    press("Search connection")
    field = wait_find("3. Paste Client ID")
    click_at(*centre(field))
    run("xdotool", "type", "--delay", "5", CLIENT_ID)
    press("Connect Spotify")
    # The opener follows the sign-in page; the fake service sends it back to the listener.
    wait_for(lambda: any(u.startswith("https://accounts.spotify.com/authorize")
                         for u in session.opened_urls()), what="the sign-in page to open")
    # "Disconnect" shows while the sign-in waits too; the mark shows once the code is exchanged.
    wait_find("Connected", timeout=15)
    wait_find("Disconnect", pyatspi.ROLE_PUSH_BUTTON)
    press("Search connection")


@contextlib.contextmanager
def signed_in():
    """A session with Quillo running and its Web search connected; closed at the end."""
    session = Session()
    try:
        session.start()
        session.launch()
        sign_in(session)
        yield session
    finally:
        session.close()


def search_field():
    return wait_find(SEARCH_FIELD)


def field_text(field):
    text = field.queryText()
    return text.getText(0, text.characterCount)


def search_text():
    """What the search field holds, read as a screen reader reads it."""
    return field_text(search_field())


def type_right_away(text):
    """Types as a user does right after asking for the panel: no click, no pause."""
    run("xdotool", "type", "--delay", "20", text)


def clear_search():
    if find("Clear search", pyatspi.ROLE_PUSH_BUTTON):
        press("Clear search")
    wait_for(lambda: search_text() == "", what="the search field to be empty")


def type_query(text):
    """Replaces the search field's text with text, typed."""
    field = wait_find("Find a song or artist")
    click_at(*centre(field))
    run("xdotool", "key", "ctrl+a", "BackSpace")
    run("xdotool", "type", "--delay", "40", text)
