"""A polite kill (SIGTERM) ends the engine even when its server's save never
returns: the window closes, the server is given its bounded time, and the
process exits with 1 and a line saying so.

usage: engine_stop_signal.py ENGINE GAME WORK"""
import os
import shutil
import signal
import subprocess
import sys
import time

ENGINE, GAME, WORK = sys.argv[1:4]
# The server's one second, the window's end and the sanitizers' exit.
EXIT_BOUND = 15


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    shutil.copytree(GAME, WORK)
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
               ASAN_OPTIONS="detect_leaks=0:abort_on_error=0")
    env.pop("QX_EXIT_AFTER_FRAMES", None)
    proc = subprocess.Popen([ENGINE, "hangsave/main.lua"], cwd=WORK, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        started = os.path.join(WORK, "server_connected.txt")
        end = time.monotonic() + 60
        while not os.path.exists(started):
            if proc.poll() is not None or time.monotonic() > end:
                fail("the server never connected")
            time.sleep(0.05)
        os.kill(proc.pid, signal.SIGTERM)
        sent = time.monotonic()
        try:
            out, err = proc.communicate(timeout=EXIT_BOUND)
        except subprocess.TimeoutExpired:
            fail("the engine was still running %d s after SIGTERM" % EXIT_BOUND)
        print("stdout:\n%s\nstderr:\n%s" % (out, err), flush=True)
        print("ended %.1f s after SIGTERM with %d" % (time.monotonic() - sent, proc.returncode), flush=True)
        if not os.path.exists(os.path.join(WORK, "server_saving.txt")):
            fail("the window's close never reached the server's save")
        if proc.returncode != 1:
            fail("expected exit code 1, got %d" % proc.returncode)
        if "server: no answer to the stop request within 1000 ms; exiting without saving\n" not in err:
            fail("no line about the server")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    print("OK", flush=True)


main()
