#!/usr/bin/python3
"""The real quillo, signed in, searching through a storm of garbage replies: 100 typed searches,
each answered with one kind of garbage in turn (cut-off and deeply nested JSON, 10 MB texts,
20,000 songs, wrong types, a compression bomb, lengths that lie), then one normal search. Prints
resident and proportional memory before and after (goal: within 50 MiB of the start) and checks
that the normal search still lists its song.

Runs inside tests/e2e/run.sh (private session and network namespace): scripts/bench storm
"""
import sys
import time

from bench_app import memory_kib
from desktop import call, centre, click_at, run, signed_in, wait_find, wait_for
from gi.repository import GLib

REPLIES = 100


def line(label, value):
    print(f"  {label:<44} {value}", flush=True)


def typed_search(services, text):
    before = services.ask("SearchRequests", "(i)")
    click_at(*centre(wait_find("Find a song or artist")))
    run("xdotool", "key", "ctrl+a", "BackSpace", "type", "--delay", "8", text)
    wait_for(lambda: services.ask("SearchRequests", "(i)") > before, 15, "the search request")


def garbage(services, kind):
    call(services.NAME, "/", services.NAME, "AnswerSearchesWithGarbage", GLib.Variant("(i)", (kind,)))


def main():
    with signed_in() as session:
        services = session.services
        pid = session.quillo.pid
        kinds = services.ask("GarbageKinds", "(i)")
        for n in range(5):
            typed_search(services, f"warm{n}")
        wait_find("warm4", timeout=10)
        time.sleep(3)
        before = memory_kib(pid)
        started = time.monotonic()
        for n in range(REPLIES):
            garbage(services, n % kinds)
            typed_search(services, f"storm{n}")
        garbage(services, -1)
        time.sleep(2)
        typed_search(services, "calm")
        wait_find("calm", timeout=15)  # the result row of the normal reply
        seconds = time.monotonic() - started
        time.sleep(3)
        after = memory_kib(pid)

        line("time", f"{seconds:.0f} s")
        line("RSS before / after", f"{before[0] / 1024:.1f} / {after[0] / 1024:.1f} MiB")
        line("PSS before / after", f"{before[1] / 1024:.1f} / {after[1] / 1024:.1f} MiB")
        growth = (after[0] - before[0]) / 1024
        pss_growth = (after[1] - before[1]) / 1024
        line("growth RSS / PSS (goal < 50 MiB)", f"{growth:.1f} / {pss_growth:.1f} MiB: "
             + ("met" if max(growth, pss_growth) < 50 else "missed"))
        line("quillo still running", "yes" if session.quillo.poll() is None else "no")
        return 0 if session.quillo.poll() is None else 1


if __name__ == "__main__":
    sys.exit(main())
