#!/usr/bin/python3
"""Whole-program benchmarks: the real quillo binary next to its yardsticks, side by side in one run.

- Launch: process start to the panel's first painted frame, seen from outside through X events
  (launch_timer), median of 10, next to a bare Qt Quick window with one button on the same
  (software) scene graph (goal: at most 1.4 times) and next to that window with the libraries
  Quillo's features need, started as Quillo starts them (library_window): what Quillo costs above
  it is its own code.
- Show: Alt+Space pressed (through XTEST, by show_timer itself) to the first painted frame of the
  panel shown again, 20 rounds with a second between presses, next to the bare window hiding and
  showing itself on its own grab of Alt+Space (bare_window --toggle). Goal: at most 1.5 times the
  bare window. And the tiny bar: the pointer moved onto the folded bar (XTEST) to the first frame
  painted below the bar's height once the window has unfolded, 20 rounds; 480 to 600 ms of it
  are the hover machine's (the 0.45 s delay counted in 0.12 s ticks, after up to one tick before
  it sees the pointer).
- Memory: resident and proportional memory with the panel shown and Spotify playing, next to the
  bare window (goal: at most 1.3 times) and the library window, and its growth over 100 tracks
  and 50 searches (flat).
- CPU over 60 s while Spotify plays: panel shown (goal: under 0.4 % of one core), panel hidden
  (goal: at most 1.5 times a minimal Qt poller), a shell loop running `playerctl metadata` every
  1.5 s as status-bar widgets do, and the tiny mode's hover tick while folded and idle.
Runs inside tests/e2e/run.sh (private session and network namespace): scripts/bench app
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from desktop import (BUILD, QUILLO, TITLE, Session, centre, click_at, panel_window, press, run,
                     sign_in, wait_find, wait_for)

BENCH = os.path.join(BUILD, "bench", "app")
BARE = os.path.join(BENCH, "bare_window")
LIBRARY = os.path.join(BENCH, "library_window")
TIMER = os.path.join(BENCH, "launch_timer")
SHOW_TIMER = os.path.join(BENCH, "show_timer")
POLLER = os.path.join(BENCH, "minimal_poller")
SECONDS = int(os.environ.get("QUILLO_BENCH_SECONDS", "60"))
SHOW_ROUNDS = 20
# Where Quillo keeps its settings (shared/Settings.h), in the session's own home.
SETTINGS = os.path.join(os.environ.get("XDG_CONFIG_HOME") or os.path.expanduser("~/.config"),
                        "Quillo", "Quillo.conf")


def gone(pid):
    return not os.path.exists(f"/proc/{pid}")


def end(pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    wait_for(lambda: gone(pid), 10, f"process {pid} to end")


def launch_ms(title, program):
    """Milliseconds from starting program to the first frame of its window; the program ends."""
    # Files, not pipes: the program keeps the timer's output open for as long as it runs.
    with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
        done = subprocess.run([TIMER, title, program], stdout=out, stderr=err, timeout=60)
        out.seek(0)
        err.seek(0)
        pid = int(err.read().split()[0])
        end(pid)
        if done.returncode != 0:
            raise RuntimeError(f"{program} showed no frame")
        return float(out.read())


def show_ms(mode, title):
    """Each round's milliseconds from show_timer (shortcut or hover) on the window titled so."""
    done = subprocess.run([SHOW_TIMER, mode, title, str(SHOW_ROUNDS)], capture_output=True, text=True,
                          timeout=30 + 5 * SHOW_ROUNDS)
    if done.returncode != 0:
        raise RuntimeError(f"show_timer {mode} on {title}: {done.stderr.strip()}")
    return [float(ms) for ms in done.stdout.split()]


def spread(times):
    """Median with the fastest and slowest round, in milliseconds."""
    return f"{statistics.median(times):.0f} ({min(times):.0f}-{max(times):.0f})"


def set_setting(key, value):
    """Writes key=value into the general section of Quillo's settings file, keeping the rest."""
    try:
        with open(SETTINGS) as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        lines = []
    lines = [entry for entry in lines if not entry.startswith(f"{key}=")]
    if "[General]" not in lines:
        lines[:0] = ["[General]", ""]
    lines.insert(lines.index("[General]") + 1, f"{key}={value}")
    os.makedirs(os.path.dirname(SETTINGS), exist_ok=True)
    with open(SETTINGS, "w") as f:
        f.write("\n".join(lines) + "\n")


def rollup_kib(pid):
    """The totals of /proc/PID/smaps_rollup in KiB, by name: Rss, Pss, Anonymous (the process's
    own heap, stacks and private copies), ..."""
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                fields[parts[0][:-1]] = int(parts[1])
    return fields


def memory_kib(pid):
    fields = rollup_kib(pid)
    return fields["Rss"], fields["Pss"]


def cpu_seconds(pid):
    """CPU time of all of pid's threads so far, in nanosecond resolution (/proc's clock ticks
    are 10 ms, too coarse for a minute of polling)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total / 1e9


def cpu_share(pid, seconds=SECONDS):
    """Per cent of one core that pid used over the next seconds."""
    before, start = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100 * (cpu_seconds(pid) - before) / (time.monotonic() - start)


def shell_loop_share(seconds=SECONDS):
    """Per cent of one core a shell loop running playerctl every 1.5 s uses, children included."""
    loop = "while :; do playerctl --player=spotify metadata >/dev/null 2>&1; sleep 1.5; done"
    start = time.monotonic()
    before = os.times()
    subprocess.run(["timeout", "--signal=INT", str(seconds), "bash", "-c", loop])
    after = os.times()
    used = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    return 100 * used / (time.monotonic() - start)


def started(command, env=None):
    process = subprocess.Popen(command, env=env)
    time.sleep(3)
    return process


def settled_memory_kib(command):
    """RSS and PSS of command three seconds after its start; the program ends."""
    process = started(command)
    try:
        return memory_kib(process.pid)
    finally:
        process.terminate()
        process.wait()


def line(label, value, unit=""):
    print(f"  {label:<52} {value:>10}{unit}", flush=True)


def start_bare(session):
    """Starts session on the bare X server; the environment to time programs in, without the
    accessibility bridge. A window manager would reparent the windows the timer watches, and adds
    its own work to each launch."""
    session.start(window_manager=False)
    plain = dict(session.env)
    plain.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    return plain


def main(parts):
    session = Session()
    try:
        plain = start_bare(session)

        if "launch" in parts:
            print("== launch: process start to the first painted frame (median of 10)", flush=True)
            bare_times, library_times, quillo_times = [], [], []
            for _ in range(10):
                bare_times.append(launch_ms("Bare Window", BARE))
                library_times.append(launch_ms("Library Window", LIBRARY))
                quillo_times.append(launch_ms("Spotify Quillo", QUILLO))
            bare, library, quillo = (statistics.median(times)
                                     for times in (bare_times, library_times, quillo_times))
            line("bare Qt Quick window", f"{bare:.0f}", " ms")
            line("the same window with Quillo's libraries", f"{library:.0f}", " ms")
            line("Quillo", f"{quillo:.0f}", " ms")
            line("ratio to the bare window (goal <= 1.4)", f"{quillo / bare:.2f}")
            line("ratio to the library window", f"{quillo / library:.2f}")

        if "show" in parts:
            print(f"== show: Alt+Space to the first painted frame, median (min-max) of {SHOW_ROUNDS}",
                  flush=True)
            process = started([BARE, "--toggle"])
            bare_times = show_ms("shortcut", "Bare Window")
            process.terminate()
            process.wait()
            set_setting("tinyPlayer", "false")
            process = subprocess.Popen([QUILLO], env=plain)
            wait_for(panel_window, 15, "the panel")
            time.sleep(2)  # the first poll and the album art drawn
            quillo_times = show_ms("shortcut", TITLE)
            process.terminate()
            process.wait()
            bare, quillo = statistics.median(bare_times), statistics.median(quillo_times)
            line("bare Qt Quick window (bare_window --toggle)", spread(bare_times), " ms")
            line("Quillo", spread(quillo_times), " ms")
            line("ratio of the medians (goal <= 1.5)", f"{quillo / bare:.2f}")

            print(f"== tiny bar: pointer on the bar to the unfolded panel's first painted frame, "
                  f"median (min-max) of {SHOW_ROUNDS}", flush=True)
            set_setting("tinyPlayer", "true")
            process = subprocess.Popen([QUILLO], env=plain)
            wait_for(panel_window, 15, "the tiny bar")
            unfold_times = show_ms("hover", TITLE)
            process.terminate()
            process.wait()
            set_setting("tinyPlayer", "false")
            # The hover machine alone takes 480 to 600 ms: its 0.45 s delay counted in 0.12 s ticks,
            # after up to one tick before it sees the pointer.
            line("Quillo (the hover machine's share: 480-600)", spread(unfold_times), " ms")

        if "cpu" in parts:
            print("== memory with the window shown (Spotify playing)", flush=True)
            bare_rss, bare_pss = settled_memory_kib([BARE])
            library_rss, library_pss = settled_memory_kib([LIBRARY])
            process = started([QUILLO], plain)
            wait_for(panel_window, what="the panel")
            time.sleep(2)
            rss, pss = memory_kib(process.pid)
            line("bare window RSS / PSS", f"{bare_rss / 1024:.1f} / {bare_pss / 1024:.1f}", " MiB")
            line("library window RSS / PSS", f"{library_rss / 1024:.1f} / {library_pss / 1024:.1f}", " MiB")
            line("Quillo RSS / PSS", f"{rss / 1024:.1f} / {pss / 1024:.1f}", " MiB")
            line("ratio RSS to the bare window (goal <= 1.3)", f"{rss / bare_rss:.2f}")
            line("ratio RSS to the library window", f"{rss / library_rss:.2f}")

            print(f"== CPU over {SECONDS} s while Spotify plays (per cent of one core)", flush=True)
            shown = cpu_share(process.pid)
            run("xdotool", "key", "alt+space")
            wait_for(lambda: panel_window() is None, what="the panel to hide")
            hidden = cpu_share(process.pid)
            process.terminate()
            process.wait()
            # GNOME's desktop name makes Qt programs load the GTK platform theme, which Quillo
            # refuses: its memory there is its memory anywhere.
            gnome = started([QUILLO], dict(plain, XDG_CURRENT_DESKTOP="GNOME"))
            wait_for(panel_window, what="the panel on GNOME")
            time.sleep(2)
            gnome_rss, gnome_pss = memory_kib(gnome.pid)
            gnome.terminate()
            gnome.wait()
            line("Quillo RSS / PSS, XDG_CURRENT_DESKTOP=GNOME", f"{gnome_rss / 1024:.1f} / {gnome_pss / 1024:.1f}",
                 " MiB")
            poller = started([POLLER])
            minimal = cpu_share(poller.pid)
            poller.terminate()
            poller.wait()
            shell = shell_loop_share()
            line("Quillo, panel shown (goal < 0.4)", f"{shown:.3f}", " %")
            line("Quillo, panel hidden", f"{hidden:.3f}", " %")
            line("minimal Qt poller", f"{minimal:.3f}", " %")
            line("shell loop running playerctl metadata", f"{shell:.3f}", " %")
            line("ratio hidden / minimal poller (goal <= 1.5)", f"{hidden / minimal:.2f}" if minimal else "n/a")

        if "session" in parts:
            print("== memory over 100 tracks and 50 searches (panel shown)", flush=True)
            session.start_window_manager()
            session.launch()
            sign_in(session)
            start_rss, start_pss = memory_kib(session.quillo.pid)
            for n in range(100):
                session.spotify.configure(title=f"Track {n}", artUrl=f"https://i.scdn.co/image/track-{n}")
                time.sleep(1.6)  # one poll
            # Typed and counted from outside: walking the accessibility tree for each result would
            # cost more than what is measured.
            field = centre(wait_find("Find a song or artist"))
            for n in range(50):
                before = session.services.ask("SearchRequests", "(i)")
                click_at(*field)
                run("xdotool", "key", "ctrl+a", "BackSpace", "type", "--delay", "20", f"song{n}")
                wait_for(lambda: session.services.ask("SearchRequests", "(i)") > before, 15,
                         "the search request")
                time.sleep(0.3)  # the reply drawn
            end_rss, end_pss = memory_kib(session.quillo.pid)
            line("RSS before / after", f"{start_rss / 1024:.1f} / {end_rss / 1024:.1f}", " MiB")
            line("PSS before / after", f"{start_pss / 1024:.1f} / {end_pss / 1024:.1f}", " MiB")
            line("growth", f"{(end_rss - start_rss) / 1024:.1f}", " MiB")

            print(f"== tiny mode folded and idle, {SECONDS} s", flush=True)
            press("Tiny player mode")
            run("xdotool", "mousemove", "20", "900")
            time.sleep(2)
            line("Quillo folded, hover tick running", f"{cpu_share(session.quillo.pid):.3f}", " %")
    finally:
        session.close()
    return 0


if __name__ == "__main__":
    # Parts to run (default all): launch, show (Alt+Space and the tiny bar's unfold), cpu (memory
    # and CPU beside the yardsticks), session (memory over a long session, and the tiny mode's tick).
    sys.exit(main(sys.argv[1:] or ["launch", "show", "cpu", "session"]))
