#!/usr/bin/env python3
"""The browser pop-up opened over and over (run under xvfb-run by
tools/popup-opens.sh): a game's news button pressed every 6 frames, each open
replacing the pop-up that is up, under openbox. Prints the engine's threads
and descriptors (and those named ReceiveQueue and eventfd, WebKit's for each
web process it talks to) at 1, 150, 300, 450 and 600 opens (or at the
quarters of OPENS), and fails when past the first 30 opens they grow by
more than a few.

usage: popup_opens.py ENGINE WORK [OPENS]
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "app"))
from window_manager import WindowManager  # noqa: E402

ENGINE, WORK = (os.path.abspath(path) for path in sys.argv[1:3])
OPENS = int(sys.argv[3]) if len(sys.argv) > 3 else 600
# After these the web process, WebKit's other helpers and their caches have
# started (the descriptors settle some 20 opens in).
FIRST = 30
# A descriptor or thread of GLib's may come and go as a page loads.
SLACK = 2
MAIN = """local function print(text) io.stdout:write(text, "\\n") io.stdout:flush() end
local platform = QXPlatform:instance()
local frames, opens = 0, 0
QXStage:instance():addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    frames = frames + 1
    if frames %% 6 == 0 and opens < %d then
        platform:navigateToURL("news.html", 1)
        opens = opens + 1
        print("OPENS " .. opens)
    end
end))
"""
PAGE = "<html><head><title>News</title></head><body>news</body></html>\n"


def counts(pid):
    tasks = os.listdir("/proc/%d/task" % pid)
    named = 0
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/comm" % (pid, task)) as comm:
                named += comm.read().strip() == "ReceiveQueue"
        except OSError:
            pass
    fds = os.listdir("/proc/%d/fd" % pid)
    events = 0
    for fd in fds:
        try:
            events += "eventfd" in os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            pass
    return len(tasks), len(fds), named, events


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(os.path.join(WORK, "scripts"))
    with open(os.path.join(WORK, "scripts", "main.lua"), "w") as out:
        out.write(MAIN % OPENS)
    with open(os.path.join(WORK, "news.html"), "w") as out:
        out.write(PAGE)
    marks = {1, FIRST, OPENS} | {OPENS * i // 4 for i in range(1, 4)}
    manager = WindowManager()
    env = dict(os.environ, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
    env.pop("QX_EXIT_AFTER_FRAMES", None)
    engine = subprocess.Popen([ENGINE, "scripts/main.lua"], cwd=WORK, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    start = time.monotonic()
    baseline = None
    most = None
    failed = False
    try:
        for line in engine.stdout:
            if not line.startswith("OPENS "):
                continue
            opens = int(line.split()[1])
            now = counts(engine.pid)
            if opens == FIRST:
                baseline = most = now
            elif baseline:
                most = tuple(max(a, b) for a, b in zip(most, now))
            if opens in marks:
                print("%4d opens: threads %3d, descriptors %3d (ReceiveQueue %d, eventfd %d)  %.0f s" %
                      (opens, *now, time.monotonic() - start), flush=True)
            if opens == OPENS:
                break
        else:
            print("FAIL: the engine ended before %d opens" % OPENS)
            failed = True
    finally:
        engine.kill()
        engine.wait()
        manager.stop()
    if not failed and baseline:
        for name, first, peak in zip(("threads", "descriptors"), baseline, most):
            if peak > first + SLACK:
                print("FAIL: %s grew from %d after %d opens to %d" % (name, first, FIRST, peak))
                failed = True
    if failed:
        raise SystemExit(1)
    print("PASS")


if __name__ == "__main__":
    main()
