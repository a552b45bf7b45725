#!/usr/bin/env python3
"""Where no session bus can be reached, the engine's start does not have the
bus library fork a process to launch one: the environment is settled before
SDL's video start asks for the bus. Runs the engine's empty start on the X
server DISPLAY names (SDL's x11 driver, which asks for the bus) with no bus
named, none at its usual place and no launcher on PATH, under strace, and
reads every program any of its processes tried to run.

Exits 77 (skipped) without strace.
Usage: start_session_bus.py <qxengine> <game folder>
"""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    engine, game = sys.argv[1], sys.argv[2]
    strace = shutil.which("strace")
    if not strace:
        print("strace is not installed: nothing to watch the start with")
        sys.exit(77)
    env = {key: value for key, value in os.environ.items()
           if key not in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR", "NO_AT_BRIDGE")}
    env.update(SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy", QX_EXIT_AFTER_FRAMES="1",
               ASAN_OPTIONS="detect_leaks=0:abort_on_error=0", PATH="/nonexistent")
    with tempfile.TemporaryDirectory(prefix="start_session_bus_") as work:
        shutil.copytree(game, os.path.join(work, "game"))
        trace = os.path.join(work, "trace")
        run = subprocess.run([strace, "-f", "-qq", "-e", "trace=execve", "-o", trace, engine, "scripts/main.lua"],
                             cwd=os.path.join(work, "game"), env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
        if run.returncode != 0:
            sys.exit("the engine ended with %d:\n%s\n%s" % (run.returncode, run.stdout, run.stderr))
        with open(trace) as f:
            runs = [line.strip() for line in f if "execve(" in line]
    # The trace itself works: it saw the engine start.
    if not any(os.path.basename(engine) in line for line in runs):
        sys.exit("strace did not see the engine start: %r" % runs)
    launched = [line for line in runs if "dbus-launch" in line]
    if launched:
        sys.exit("the start tried to launch a session bus:\n%s" % "\n".join(launched))
    print("the start ran %d program(s), no bus launcher" % len(runs))


if __name__ == "__main__":
    main()
