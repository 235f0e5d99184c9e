#!/usr/bin/python3
"""Takes the README's picture of the panel: the real program beside the fake Spotify and services,
on the private X server with its compositor. Usage (through run.sh): screenshot.py OUTPUT.png"""
import sys
import time

from desktop import Session, geometry, panel_window, run, wait_for


def main(output):
    session = Session()
    try:
        session.start()
        session.launch()
        wait_for(lambda: "/image/ab67616d0000b273aaaa" in session.services.ask("Paths", "(as)"),
                 what="the album art")
        run("xdotool", "mousemove", "0", "0")
        time.sleep(1.5)  # the colours' animation has settled
        x, y, w, h = geometry(wait_for(panel_window, what="the panel"))
        margin = 16  # a little of the desktop around the panel, so its round corners show
        run("import", "-window", "root", "-crop",
            f"{w + 2 * margin}x{h + 2 * margin}+{x - margin}+{y - margin}", "+repage", output)
    finally:
        session.close()


if __name__ == "__main__":
    main(sys.argv[1])
