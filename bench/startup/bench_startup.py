#!/usr/bin/env python3
"""Start-up: whole processes, from exec to the end after their first frame.

The engine runs an empty game (a start script that does nothing) and ends
after its first frame (QX_EXIT_AFTER_FRAMES=1); LÖVE (Debian package love)
runs a main.lua whose love.draw asks to quit, so it also ends after drawing
its first frame. Each program runs N times, the two alternating so a busy
machine slows both alike. Prints each one's median wall time and the ratio
(engine / LÖVE), the median and spread of the ratios of each engine run to
the LÖVE run after it, the peak resident memory of each (ru_maxrss of the ended
process, median over the runs), and the processor time each used (user and
system, all threads): on a busy machine the wall times wait on the others'
work as well, the processor time much less.

Both draw on the X server DISPLAY names (SDL's x11 driver); run it under
xvfb-run where there is none (tools/bench.sh bench_startup does).
Usage: bench_startup [runs] [engine]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ENGINE = "@QX_ENGINE_PATH@"
LOVE_GAME = "function love.draw()\n    love.event.quit()\nend\n"
ENGINE_GAME = "-- An empty game: the engine's first frame and nothing else.\n"


def run(command, cwd, env):
    """Wall seconds, peak resident kilobytes and processor seconds of one
    whole process."""
    started = time.monotonic()
    proc = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.monotonic() - started
    proc.returncode = os.waitstatus_to_exitcode(status)
    errors = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode != 0:
        sys.exit("%s ended with %d:\n%s" % (command[0], proc.returncode, errors))
    return elapsed, usage.ru_maxrss, usage.ru_utime + usage.ru_stime


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    engine = sys.argv[2] if len(sys.argv) > 2 else ENGINE
    love = shutil.which("love")
    if not love:
        sys.exit("love is not installed (apt-get install love): no reference figure")
    if not os.environ.get("DISPLAY"):
        sys.exit("no DISPLAY: run under xvfb-run (tools/bench.sh bench_startup)")
    env = dict(os.environ, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
    env.pop("QX_SCREENSHOT", None)
    env.pop("QX_FRAME_MS", None)
    with tempfile.TemporaryDirectory(prefix="bench_startup_") as work:
        game = os.path.join(work, "engine")
        os.makedirs(os.path.join(game, "scripts"))
        with open(os.path.join(game, "scripts", "main.lua"), "w") as f:
            f.write(ENGINE_GAME)
        love_game = os.path.join(work, "love")
        os.makedirs(love_game)
        with open(os.path.join(love_game, "main.lua"), "w") as f:
            f.write(LOVE_GAME)
        engine_env = dict(env, QX_EXIT_AFTER_FRAMES="1")
        # One untimed run each: the file cache holds both programs' libraries.
        run([engine, "scripts/main.lua"], game, engine_env)
        run([love, love_game], work, env)
        times = {"engine": [], "love": []}
        peaks = {"engine": [], "love": []}
        cpu = {"engine": [], "love": []}
        commands = {"engine": ([engine, "scripts/main.lua"], game, engine_env), "love": ([love, love_game], work, env)}
        for _ in range(runs):
            for name in ("engine", "love"):
                seconds, peak, used = run(*commands[name])
                times[name].append(seconds)
                peaks[name].append(peak)
                cpu[name].append(used)
    for name, label in (("engine", "qxengine empty game"), ("love", "love 11.4 empty love.draw")):
        print("%-28s start to first frame and exit: median %.3f s (min %.3f, max %.3f), processor %.3f s, "
              "peak resident %.1f MB" % (label, statistics.median(times[name]), min(times[name]), max(times[name]),
                                         statistics.median(cpu[name]), statistics.median(peaks[name]) / 1024.0))
    print("ratio engine / love (median of %d each, alternating): time %.2fx, processor %.2fx, peak resident %.2fx"
          % (runs, statistics.median(times["engine"]) / statistics.median(times["love"]),
             statistics.median(cpu["engine"]) / statistics.median(cpu["love"]),
             statistics.median(peaks["engine"]) / statistics.median(peaks["love"])))
    # Each engine run against the LÖVE run right after it: a busy spell
    # that slows one pair slows both of its runs, so the pairs' ratios drift
    # less than the two medians do.
    paired = [e / l for e, l in zip(times["engine"], times["love"])]
    paired_cpu = [e / l for e, l in zip(cpu["engine"], cpu["love"])]
    print("paired runs engine / love: time median %.2fx (min %.2f, max %.2f), processor median %.2fx (min %.2f, max %.2f)"
          % (statistics.median(paired), min(paired), max(paired), statistics.median(paired_cpu), min(paired_cpu),
             max(paired_cpu)))


if __name__ == "__main__":
    main()
