#!/usr/bin/python3
"""The whole program, driven only from outside, as a user and a screen reader would.

Quillo is the real binary with nothing linked in; its peers are the fake Spotify on the bus and
the fake web services; a real window manager (openbox) runs; clicks and keys go through xdotool,
everything read or pressed in the panel goes through the accessibility tree (AT-SPI).
Run through run.sh: run.sh BUILD_DIR tests/e2e/e2e.py
"""
import time
import unittest

import pyatspi

from desktop import (QUILLO, Session, call, clear_search, find, geometry, panel_window, press, run,
                     screen_size, search_text, sign_in, type_query, type_right_away, wait_find,
                     wait_for)


class Quillo(unittest.TestCase):
    """One user's session, in order: each step starts where the one before it left the program."""

    @classmethod
    def setUpClass(cls):
        cls.session = Session()
        cls.addClassCleanup(cls.session.close)
        cls.session.start()
        cls.services = cls.session.services
        cls.spotify = cls.session.spotify
        cls.session.launch()

    @property
    def quillo(self):
        return self.session.quillo

    def launch(self):
        self.session.launch()

    def opened_urls(self):
        return self.session.opened_urls()

    def panel(self):
        return geometry(wait_for(panel_window, what="the panel's window"))

    def wait_for_frame(self, frame, timeout, what):
        """Waits for the panel's window to stand at frame; says where it stood when it did not."""
        try:
            wait_for(lambda: self.panel() == frame, timeout, what)
        except AssertionError:
            raise AssertionError(f"timed out waiting for {what} at {frame}: the panel is at "
                                 f"{self.panel()}") from None

    def test_01_launch_shows_the_track_at_the_default_place(self):
        width, _ = screen_size()
        x, y, w, h = self.panel()
        self.assertEqual((x, y, w, h), (width - 394, 45, 370, 460))
        wait_find("Harbour Lights")
        wait_find("The Quiet Rooms")

        # The album art came from the art host through the trusted fake, for the theme and cover.
        wait_for(lambda: "/image/ab67616d0000b273aaaa" in self.services.ask("Paths", "(as)"),
                 what="the album art request")

    def test_02_next_song(self):
        self.spotify.clear()
        press("Next song")
        wait_for(lambda: "Next" in self.spotify.commands(), what="Next at Spotify")

    def test_03_dragging_the_position_sends_one_seek(self):
        slider = wait_find("Playback position", pyatspi.ROLE_SLIDER)
        extents = slider.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        y = extents.y + extents.height // 2
        start = extents.x + extents.width // 20
        self.spotify.clear()
        run("xdotool", "mousemove", "--sync", str(start), str(y), "mousedown", "1")
        for step in range(1, 11):
            run("xdotool", "mousemove", "--sync", str(start + step * extents.width // 15), str(y))
        run("xdotool", "mouseup", "1")
        seeks = lambda: [c for c in self.spotify.commands() if c.startswith("SetPosition")]
        wait_for(seeks, what="the seek at Spotify")
        time.sleep(1)
        self.assertEqual(len(seeks()), 1, self.spotify.commands())

    def hide_and_show_then_type(self, hide, show, text):
        """Hides the panel one way, shows it another and types at once, as a user does."""
        hide()
        wait_for(lambda: panel_window() is None, what="the panel to hide")
        show()
        type_right_away(text)
        wait_for(panel_window, what="the panel to come back")
        field = wait_find("Find a song or artist")
        wait_for(lambda: field.getState().contains(pyatspi.STATE_FOCUSED),
                 what="the search field to have the keyboard focus")
        wait_for(lambda: search_text() == text, what=f'"{text}" in the search field')
        clear_search()

    def test_04_alt_space_hides_and_shows_with_the_search_field_focused(self):
        alt_space = lambda: run("xdotool", "key", "alt+space")
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                self.hide_and_show_then_type(alt_space, alt_space, f"harbour{attempt}")

    def test_04b_every_way_of_showing_takes_the_typing(self):
        alt_space = lambda: run("xdotool", "key", "alt+space")
        toggle = lambda: run(QUILLO, "--toggle")
        second_launch = lambda: run(QUILLO)
        self.hide_and_show_then_type(toggle, toggle, "toggled")
        self.hide_and_show_then_type(alt_space, second_launch, "launched")
        self.hide_and_show_then_type(self.session.click_tray, self.session.click_tray, "tray")

    def test_05_connecting_through_the_settings(self):
        sign_in(self.session)
        self.assertEqual(self.services.ask("LastGrant", "(s)"), "authorization_code")
        self.assertEqual(self.services.ask("Refusals", "(as)"), [])
        self.assertIsNone(find("Search opens in Spotify until connected."))

    def test_06_search_and_play_a_result(self):
        before = self.services.ask("SearchRequests", "(i)")
        self.spotify.clear()
        type_query("aerodynamic")
        row = wait_find("Play aerodynamic", pyatspi.ROLE_PUSH_BUTTON, timeout=15)
        time.sleep(0.6)  # past the typing pause, in case a second request were coming
        self.assertEqual(self.services.ask("SearchRequests", "(i)") - before, 1)
        self.assertEqual(self.services.ask("Queries", "(as)")[-1], "aerodynamic")
        action = row.queryAction()
        action.doAction(0)
        wait_for(lambda: "OpenUri spotify:track:aerodynamic" in self.spotify.commands(),
                 what="OpenUri at Spotify")

    def test_07_spotify_quitting_and_coming_back(self):
        self.spotify.quit()
        wait_find("Open Spotify", pyatspi.ROLE_PUSH_BUTTON, timeout=10)
        wait_find("Your music, within reach")
        self.spotify.start()
        wait_find("Harbour Lights", timeout=10)
        self.assertIsNone(find("Open Spotify", pyatspi.ROLE_PUSH_BUTTON))

    def test_08_a_hung_spotify_leaves_the_panel_responsive(self):
        self.spotify.configure(mode="stall")
        time.sleep(2)  # a poll is now waiting on Spotify
        started = time.monotonic()
        press("Search connection")
        wait_find("Copy URI", pyatspi.ROLE_PUSH_BUTTON, timeout=3)
        press("Search connection")
        self.assertLess(time.monotonic() - started, 3)
        self.spotify.configure(mode="normal")
        # The hung call ends at its time-out and polling goes on.
        wait_for(lambda: self.quillo.poll() is None and find("Harbour Lights"), 15,
                 "the panel to recover")

    def test_09_tiny_mode_folds_and_unfolds_on_hover(self):
        # A query in the field keeps the panel open, as the user is busy with it.
        if find("Clear search", pyatspi.ROLE_PUSH_BUTTON):
            press("Clear search")
        x, y, w, _ = self.panel()
        right = x + w
        press("Tiny player mode")
        self.wait_for_frame((right - 320, y, 320, 76), 10, "the tiny bar")
        # Folding waits for the pointer to leave before a hover can unfold it again.
        run("xdotool", "mousemove", "--sync", "20", "900")
        time.sleep(0.3)
        bx, by, bw, bh = self.panel()
        run("xdotool", "mousemove", "--sync", str(bx + bw // 2), str(by + bh // 2))
        wait_for(lambda: self.panel()[2] == 370, 5, "the panel to unfold")
        self.assertEqual(self.panel()[0] + self.panel()[2], right)
        run("xdotool", "mousemove", "--sync", "20", "900")
        self.wait_for_frame((right - 320, y, 320, 76), 5, "the panel to fold")

    def test_09b_tiny_mode_unfolds_for_the_shortcut_and_stays_while_typing(self):
        x, y, w, _ = self.panel()
        right = x + w
        run("xdotool", "key", "alt+space")
        wait_for(lambda: panel_window() is None, what="the panel to hide")
        run("xdotool", "key", "alt+space")
        type_right_away("quiet")
        wait_for(lambda: panel_window() and self.panel()[2] == 370, 5, "the panel to unfold")
        wait_for(lambda: search_text() == "quiet", what='"quiet" in the search field')
        # The pointer is far away, yet the panel stays open while the user types.
        time.sleep(2)
        self.assertEqual(self.panel()[2], 370)
        clear_search()
        press("Tiny player mode")
        self.wait_for_frame((right - 320, y, 320, 76), 5, "the panel to fold")

    def test_10_quit_and_restart_bring_everything_back(self):
        # The fold just before waits for the pointer to be seen away from the bar before a hover
        # may unfold it again: give the hover tick (0.12 s) time to see it away.
        run("xdotool", "mousemove", "--sync", "20", "900")
        time.sleep(0.5)
        frame = self.panel()
        bx, by, bw, bh = frame
        run("xdotool", "mousemove", "--sync", str(bx + 20), str(by + bh // 2))
        wait_for(lambda: self.panel()[2] == 370, 5, "the panel to unfold")
        press("Quit")
        self.assertEqual(self.quillo.wait(10), 0)
        run("xdotool", "mousemove", "--sync", "20", "900")
        requests = self.services.ask("TokenRequests", "(i)")
        self.launch()
        # Folded again, where it was, and connected without any prompt.
        self.wait_for_frame(frame, 10, "the tiny bar at its old place")
        self.assertEqual(self.services.ask("TokenRequests", "(i)"), requests)
        run("xdotool", "mousemove", "--sync", str(bx + 20), str(by + bh // 2))
        wait_for(lambda: self.panel()[2] == 370, 5, "the panel to unfold")
        self.assertIsNone(find("Search opens in Spotify until connected."))

    def test_11_an_expired_sign_in_ends_the_connection_and_says_so(self):
        call(self.services.NAME, "/", self.services.NAME, "ExpireSignIn")
        x, y, _, h = self.panel()
        run("xdotool", "mousemove", "--sync", str(x + 20), str(y + h // 2))
        wait_for(lambda: self.panel()[2] == 370, 5, "the panel to unfold")
        requests = self.services.ask("TokenRequests", "(i)")
        type_query("one more time")
        wait_find("Spotify sign-in has expired. Connect again in settings.", timeout=15)
        wait_find("Search opens in Spotify until connected.")
        time.sleep(1)
        # The dead token went out once and never again.
        type_query("and again")
        time.sleep(1)
        self.assertEqual(self.services.ask("TokenRequests", "(i)"), requests + 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
