"""A window manager (openbox) on the test's X display, for the X11 tests of
what a manager does to the window; a test without one is skipped."""
import shutil
import subprocess
import sys
import time

# Exit code ctest reads as a skipped test (SKIP_RETURN_CODE).
SKIPPED = 77
START_TIMEOUT = 20


class WindowManager:
    """openbox on the display, until stop(). Without openbox (or wmctrl, to
    ask it for states) the test ends as skipped, saying why."""

    def __init__(self):
        missing = [tool for tool in ("openbox", "wmctrl") if not shutil.which(tool)]
        if missing:
            print("SKIP: no window manager to test with (%s not installed; tools/install-deps.sh installs it)" %
                  " and ".join(missing), flush=True)
            raise SystemExit(SKIPPED)
        self.proc = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + START_TIMEOUT
        while subprocess.run(["wmctrl", "-m"], capture_output=True, timeout=START_TIMEOUT).returncode != 0:
            if self.proc.poll() is not None:
                self._fail("openbox ended at its start with %d" % self.proc.returncode)
            if time.monotonic() > deadline:
                self._fail("openbox did not take the display within %d s" % START_TIMEOUT)
            time.sleep(0.1)

    def _fail(self, message):
        sys.stdout.write("FAIL: %s\n" % message)
        sys.stdout.flush()
        self.stop()
        raise SystemExit(1)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(timeout=START_TIMEOUT)
