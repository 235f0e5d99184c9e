#!/usr/bin/python3
"""A long session of the real quillo, compressed: after a warm-up, 1,000 cycles, each a track
change (with album art of its own) and by turns a search typed while connected (ten songs, each
with art of its own), Alt+Space hide and show twice, or tiny mode folded and unfolded; then 20
sign-in/disconnect cycles. Prints anonymous, resident and proportional memory (goal: anonymous
growth under 5 MiB), open file descriptors and threads before and after, and checks that the
panel still answers at the end.

Runs inside tests/e2e/run.sh (private session and network namespace): scripts/bench soak
Set QUILLO_SOAK_SCALE=0.1 for a tenth of every count (a quick look).
"""
import os
import sys
import time

from bench_app import rollup_kib
from desktop import (CLIENT_ID, call, centre, click_at, find, geometry, panel_window, press, run,
                     signed_in, wait_find, wait_for)
from gi.repository import GLib
import pyatspi

SCALE = float(os.environ.get("QUILLO_SOAK_SCALE", "1"))
ART = "https://i.scdn.co/image/"
SONGS_PER_SEARCH = 10


def count(n):
    return max(1, int(n * SCALE))


def snapshot(pid):
    memory = rollup_kib(pid)
    return {"anonymous": memory["Anonymous"], "rss": memory["Rss"], "pss": memory["Pss"],
            "fds": len(os.listdir(f"/proc/{pid}/fd")),
            "threads": len(os.listdir(f"/proc/{pid}/task"))}


def press_now(acc):
    """Presses a button found before, without looking it up again."""
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(next((i for i, name in enumerate(names) if name in ("press", "Press", "click")), 0))


def line(label, value):
    print(f"  {label:<44} {value}", flush=True)


class Soak:
    def __init__(self, session):
        self.session = session
        self.services = session.services
        self.spotify = session.spotify
        self.tracks = 0
        self.searches = 0

    def art_requests(self, name):
        return call(self.services.NAME, "/", self.services.NAME, "Requests",
                    GLib.Variant("(s)", (f"/image/{name}",)), "(i)")[0]

    def make_art(self):
        call(self.services.NAME, "/", self.services.NAME, "MakeArt", GLib.Variant("(i)", (SONGS_PER_SEARCH,)))

    def track_changes(self, n):
        """Skips to n new tracks, each with art of its own, and waits until Quillo fetched the art."""
        next_song = wait_find("Next song", pyatspi.ROLE_PUSH_BUTTON)
        for _ in range(n):
            index = self.tracks
            self.tracks += 1
            self.spotify.configure(title=f"Soak track {index}", artists=f"Artist {index % 17}",
                                   artUrl=f"{ART}soak-{index}", trackId=f"/com/spotify/track/soak{index}")
            # A command is followed by a poll at once, as when the user skips a song.
            press_now(next_song)
            wait_for(lambda: self.art_requests(f"soak-{index}") > 0, 15, f"the art of track {index}")

    def typed_searches(self, n):
        """Types n new queries; each waits until the art of the first song found was fetched."""
        field = centre(wait_find("Find a song or artist"))
        for _ in range(n):
            query = f"song{self.searches}"
            self.searches += 1
            click_at(*field)
            run("xdotool", "key", "ctrl+a", "BackSpace", "type", "--delay", "8", query)
            wait_for(lambda: self.art_requests(f"{query}-0") > 0, 15, f"the art found by {query}")

    def toggles(self, n):
        for _ in range(n):
            run("xdotool", "key", "alt+space")
            wait_for(lambda: panel_window() is None, 5, "the panel to hide")
            run("xdotool", "key", "alt+space")
            wait_for(panel_window, 5, "the panel to show")

    def folds(self, n):
        # The full panel folds only while no search is on show.
        if find("Clear search", pyatspi.ROLE_PUSH_BUTTON):
            press("Clear search")
        for _ in range(n):
            press("Tiny player mode")
            wait_for(lambda: panel_window() and geometry(panel_window())[2] == 320, 5, "the tiny bar")
            press("Keep full player open")
            wait_for(lambda: panel_window() and geometry(panel_window())[2] == 370, 5, "the full panel")

    def sign_ins(self, n):
        """Disconnects and signs in again n times, through the settings; connected at the end."""
        for _ in range(n):
            press("Search connection")
            press("Disconnect")
            wait_for(lambda: find("Connected") is None, 10, "the connection to end")
            click_at(*centre(wait_find("3. Paste Client ID")))
            run("xdotool", "key", "ctrl+a", "BackSpace", "type", "--delay", "2", CLIENT_ID)
            before = self.services.ask("TokenRequests", "(i)")
            press("Connect Spotify")
            wait_for(lambda: self.services.ask("TokenRequests", "(i)") > before, 15, "the code exchange")
            wait_find("Connected", timeout=15)
            press("Search connection")

    def cycles(self, n, sign_ins):
        """n cycles of the mix, then sign_ins disconnect/sign-in cycles; returns the seconds taken."""
        started = time.monotonic()
        for cycle in range(n):
            self.track_changes(1)
            [lambda: self.typed_searches(1), lambda: self.toggles(2), lambda: self.folds(1)][cycle % 3]()
        self.sign_ins(sign_ins)
        return time.monotonic() - started

    def answers(self):
        """The panel still follows Spotify, searches and takes a command."""
        self.track_changes(1)
        title = f"Soak track {self.tracks - 1}"
        wait_find(title, timeout=10)
        before = self.services.ask("SearchRequests", "(i)")
        self.typed_searches(1)
        wait_find(f"song{self.searches - 1}-0", timeout=10)  # the first result row the fake service sends
        self.spotify.clear()
        press("Pause" if find("Pause", pyatspi.ROLE_PUSH_BUTTON) else "Play")
        wait_for(lambda: "PlayPause" in self.spotify.commands(), 5, "the play button to reach Spotify")
        return self.services.ask("SearchRequests", "(i)") > before


def main():
    with signed_in() as session:
        pid = session.quillo.pid
        soak = Soak(session)
        warm_up, cycles = (count(60), count(2)), (count(1000), count(20))
        soak.make_art()

        print("== warm-up: %d cycles, %d sign-ins" % warm_up, flush=True)
        soak.cycles(*warm_up)
        time.sleep(3)
        before = snapshot(pid)
        print("== soak: %d cycles, %d sign-ins" % cycles, flush=True)
        seconds = soak.cycles(*cycles)
        time.sleep(3)
        after = snapshot(pid)
        answered = soak.answers()

        line("time", f"{seconds:.0f} s ({soak.tracks} tracks, {soak.searches} searches)")
        for key, name in (("anonymous", "anonymous"), ("rss", "RSS"), ("pss", "PSS")):
            line(f"{name} before / after", f"{before[key] / 1024:.1f} / {after[key] / 1024:.1f} MiB"
                 f"   growth {(after[key] - before[key]) / 1024:+.1f} MiB")
        growth = (after["anonymous"] - before["anonymous"]) / 1024
        line("anonymous growth (goal < 5 MiB)", f"{growth:.1f} MiB: " + ("met" if growth < 5 else "missed"))
        line("open file descriptors before / after", f"{before['fds']} / {after['fds']}")
        line("threads before / after", f"{before['threads']} / {after['threads']}")
        line("panel answers afterwards", "yes" if answered else "no")
        line("quillo still running", "yes" if session.quillo.poll() is None else "no")
        return 0 if answered and session.quillo.poll() is None else 1


if __name__ == "__main__":
    sys.exit(main())
