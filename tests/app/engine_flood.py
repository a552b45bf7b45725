"""A client and its server that each send faster than the other reads keep
their frames and timer turns, and a polite kill (SIGTERM) still ends the
engine at once with the server's save: the client's frame takes only the
packets waiting when it began and stops at its time budget, the server's
dispatch turn the same.

usage: engine_flood.py ENGINE GAME WORK"""
import os
import shutil
import signal
import subprocess
import sys
import time

ENGINE, GAME, WORK = sys.argv[1:4]
# The window's end, the server's save and the sanitizers' exit.
EXIT_BOUND = 15
WATCH = 3.0


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def progress(name):
    """The two counts a side last wrote, or None before its first write."""
    try:
        with open(os.path.join(WORK, name)) as f:
            parts = f.read().split()
        return int(parts[0]), int(parts[1])
    except (OSError, ValueError, IndexError):
        return None


def progress_of(name, proc):
    """The counts a side last wrote. Each side rewrites its file in place, so
    a read can land between the file's truncation and its write: read again."""
    end = time.monotonic() + 10
    while True:
        counts = progress(name)
        if counts is not None:
            return counts
        if proc.poll() is not None or time.monotonic() > end:
            fail("no counts in " + name)
        time.sleep(0.01)


def wait_for(what, predicate, proc):
    end = time.monotonic() + 60
    while not predicate():
        if proc.poll() is not None or time.monotonic() > end:
            fail(what)
        time.sleep(0.05)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    shutil.copytree(GAME, WORK)
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
               ASAN_OPTIONS="detect_leaks=0:abort_on_error=0")
    env.pop("QX_EXIT_AFTER_FRAMES", None)
    proc = subprocess.Popen([ENGINE, "flood/main.lua"], cwd=WORK, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        # Both floods are on once each side has handled messages.
        wait_for("the client never handled the server's messages",
                 lambda: (progress("client_progress.txt") or (0, 0))[1] > 0, proc)
        wait_for("the server never handled the client's messages",
                 lambda: (progress("server_progress.txt") or (0, 0))[1] > 0, proc)
        client0, server0 = progress_of("client_progress.txt", proc), progress_of("server_progress.txt", proc)
        time.sleep(WATCH)
        client1, server1 = progress_of("client_progress.txt", proc), progress_of("server_progress.txt", proc)
        print("in %.0f s: client frames %d, packets handled %d; server timer turns %d, messages handled %d"
              % (WATCH, client1[0] - client0[0], client1[1] - client0[1], server1[0] - server0[0],
                 server1[1] - server0[1]), flush=True)

        os.kill(proc.pid, signal.SIGTERM)
        sent = time.monotonic()
        try:
            out, err = proc.communicate(timeout=EXIT_BOUND)
        except subprocess.TimeoutExpired:
            fail("the engine was still running %d s after SIGTERM" % EXIT_BOUND)
        print("stdout:\n%s\nstderr:\n%s" % (out[-4000:], err[-4000:]), flush=True)
        print("ended %.1f s after SIGTERM with %d" % (time.monotonic() - sent, proc.returncode), flush=True)

        # Unbounded turns give none at all while the flood lasts; a bounded
        # one gives dozens a second alone, and at least a few a second on a
        # machine loaded many times over (the sanitized engine's threads then
        # get a fraction of a core each).
        if client1[0] - client0[0] < WATCH * 2:
            fail("the client's frames stalled under the server's flood")
        if server1[0] - server0[0] < WATCH * 2:
            fail("the server's timer turns stalled under the client's flood")
        if proc.returncode != 0:
            fail("expected exit code 0, got %d" % proc.returncode)
        if not os.path.exists(os.path.join(WORK, "server_saved.txt")):
            fail("the server did not save at the stop")
        if "without saving" in err:
            fail("the server did not answer the stop")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    print("OK", flush=True)


main()
