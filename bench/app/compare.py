#!/usr/bin/python3
"""Builds of quillo side by side, against the library window: launch to the first painted frame
(rounds interleaved, so a busy moment of the machine falls on every build alike) and resident
memory with the panel shown while Spotify plays, as bench_app.py measures them.

    QUILLO_COMPARE="before=/tmp/quillo-before after=build/src/quillo" \\
        tests/e2e/run.sh build bench/app/compare.py [launch] [memory]

Copy a build's `src/quillo` aside before building the next: the program carries its QML, so the
copy runs as it was built. QUILLO_COMPARE_ROUNDS sets the launch rounds (15).
"""
import os
import statistics
import subprocess
import sys
import time

from bench_app import LIBRARY, launch_ms, memory_kib, start_bare
from desktop import TITLE, Session, panel_window, wait_for

MEMORY_ROUNDS = 3


def main(parts):
    builds = [("library window", LIBRARY, "Library Window")]
    for entry in os.environ.get("QUILLO_COMPARE", "").split():
        name, _, path = entry.partition("=")
        builds.append((name, os.path.abspath(path), TITLE))
    if len(builds) < 2:
        print("compare.py: name the builds in QUILLO_COMPARE, e.g. before=PATH after=PATH", file=sys.stderr)
        return 2
    rounds = int(os.environ.get("QUILLO_COMPARE_ROUNDS", "15"))
    session = Session()
    try:
        plain = start_bare(session)

        if "launch" in parts:
            print(f"== launch to the first painted frame, median (min-max) of {rounds}", flush=True)
            times = {name: [] for name, _, _ in builds}
            for _ in range(rounds):
                for name, program, title in builds:
                    times[name].append(launch_ms(title, program))
            yardstick = statistics.median(times[builds[0][0]])
            for name, _, _ in builds:
                median = statistics.median(times[name])
                print(f"  {name:<24} {median:6.1f} ms ({min(times[name]):.0f}-{max(times[name]):.0f})"
                      f"   ratio {median / yardstick:.2f}", flush=True)

        if "memory" in parts:
            print(f"== resident memory, panel shown, Spotify playing: range of {MEMORY_ROUNDS}", flush=True)
            rss = {name: [] for name, _, _ in builds}
            for _ in range(MEMORY_ROUNDS):
                for name, program, _ in builds:
                    process = subprocess.Popen([program], env=plain, stderr=subprocess.DEVNULL)
                    if program != LIBRARY:
                        wait_for(panel_window, 15, "the panel")
                    time.sleep(4)  # the first polls, the album art and the tray icon
                    rss[name].append(memory_kib(process.pid)[0] / 1024)
                    process.terminate()
                    process.wait()
            yardstick = statistics.median(rss[builds[0][0]])
            for name, _, _ in builds:
                print(f"  {name:<24} {min(rss[name]):5.1f}-{max(rss[name]):5.1f} MiB"
                      f"   ratio {statistics.median(rss[name]) / yardstick:.3f}", flush=True)
    finally:
        session.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["launch", "memory"]))
