#!/usr/bin/env python3
"""Drives qxengine on a real X server (run under xvfb-run) with xdotool and
xclip, and checks the lines the start script of the game prints
(tests/app/x11game; tests/app/x11ui, tests/app/x11widgets and
tests/app/x11textarea for the widget cases).

usage: x11_input.py ENGINE GAME WORK CASE CLOSE-WINDOW-TOOL [INPUT-METHOD-TOOL]
"""
import os
import queue
import shutil
import signal
import subprocess
import sys
import threading
import time

ENGINE, GAME, WORK, CASE, CLOSE_TOOL = sys.argv[1:6]
# The stand-in for the desktop's input method bus (the "ime" case).
IM_TOOL = sys.argv[6] if len(sys.argv) > 6 else None
STEP_TIMEOUT = 20
# Ending saves the server's data and tears down what the run started (the
# pop-up's web processes too): on a busy machine that takes far longer than
# one input step.
EXIT_TIMEOUT = 60
# The pop-up's title comes once the web process has started and loaded the
# page, which takes tens of seconds on a busy machine.
POPUP_TIMEOUT = 120
# A click takes well under a second even on a busy machine; xdotool's wait
# for a pointer that does not move lasts about 15 s.
CLICK_TIMEOUT = 10
# The test game started so that it draws a line of text.
TEXT_GAME = "scripts/main.lua?scripts/main.lua&text=1"


def echo_lines(stream, who, lines):
    """Echoes each line of a child's output and queues it; None once it ends."""
    for line in stream:
        line = line.rstrip("\n")
        sys.stdout.write("%s: %s\n" % (who, line))
        sys.stdout.flush()
        lines.put(line)
    lines.put(None)


class Engine:
    def __init__(self, work=WORK, start="scripts/main.lua", frames=None, video="x11", ignore_interrupts=False,
                 extra_env=None):
        shutil.rmtree(work, ignore_errors=True)
        shutil.copytree(GAME, work)
        env = dict(os.environ)
        env.update(SDL_VIDEODRIVER=video, SDL_AUDIODRIVER="dummy",
                   ASAN_OPTIONS="detect_leaks=0:abort_on_error=0")
        env.pop("QX_EXIT_AFTER_FRAMES", None)
        # A value of None takes the variable away.
        for name, value in (extra_env or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        if frames:
            env["QX_EXIT_AFTER_FRAMES"] = str(frames)
        self.work = work
        disposition = signal.SIG_IGN if ignore_interrupts else signal.SIG_DFL
        self.proc = subprocess.Popen([ENGINE, start], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1,
                                     preexec_fn=lambda: signal.signal(signal.SIGINT, disposition))
        self.lines = []
        self.fresh = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.extra_pids = set()

    def _read(self):
        # Ends when every process writing to the pipe (a restarted one too) has ended.
        echo_lines(self.proc.stdout, "engine", self.fresh)

    def mark(self):
        """Forgets what was printed so far; later checks see only new lines."""
        while True:
            try:
                line = self.fresh.get_nowait()
            except queue.Empty:
                break
            if line is not None:
                self.lines.append(line)
        self.seen = len(self.lines)

    def wait_line(self, wanted, timeout=STEP_TIMEOUT):
        """Waits for a line equal to (or, with a callable, accepted by) wanted."""
        line = self.poll_line(wanted, timeout)
        if line is None:
            fail("no line %r within %d s" % (wanted, timeout))
        return line

    def poll_line(self, wanted, timeout):
        """The first new line matching wanted, or None once timeout has passed."""
        match = wanted if callable(wanted) else (lambda line: line == wanted)
        for line in self.lines[getattr(self, "seen", 0):]:
            if match(line):
                return line
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                line = self.fresh.get(timeout=0.1)
            except queue.Empty:
                continue
            if line is None:
                fail("the engine ended while waiting for %r" % (wanted,))
            self.lines.append(line)
            if match(line):
                return line
        return None

    def new_lines(self, settle=0.5):
        time.sleep(settle)
        self.wait_quiet()
        return self.lines[self.seen:]

    def wait_quiet(self):
        while True:
            try:
                line = self.fresh.get(timeout=0.3)
            except queue.Empty:
                return
            if line is None:
                return
            self.lines.append(line)

    def stop(self):
        for pid in [self.proc.pid] + sorted(self.extra_pids):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.proc.wait(timeout=10)


def fail(message):
    sys.stdout.write("FAIL: %s\n" % message)
    sys.stdout.flush()
    raise SystemExit(1)


def xdo(*args, timeout=STEP_TIMEOUT):
    for attempt in range(5):
        try:
            result = subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True,
                                    timeout=timeout)
        except subprocess.TimeoutExpired:
            fail("xdotool %s did not finish within %d s" % (" ".join(map(str, args)), timeout))
        # A search walks the whole window tree: a window destroyed under it
        # (the pop-up's, as it closes) ends it with BadWindow. Walk again.
        if not (args[0] == "search" and result.returncode != 0 and "BadWindow" in result.stderr):
            break
    if result.returncode != 0:
        fail("xdotool %s failed: %s" % (" ".join(map(str, args)), result.stderr.strip()))
    return result.stdout.strip()


def main_window(name="^QX$", echo=None):
    """The main window, focused. With echo, the engine of a game that prints
    every key: the window is only handed back once a key reaches the game."""
    window = xdo("search", "--sync", "--onlyvisible", "--name", name).split("\n")[0]
    # Without a window manager the focus is only what we set.
    xdo("windowfocus", "--sync", window)
    if echo:
        wait_keyboard(echo)
    x, y = window_origin(window)
    # Movement is read only once the devices are acquired, a frame after the
    # focus came: the second move is the one the engine sees.
    xdo("mousemove", "--sync", x + 99, y + 99)
    time.sleep(0.5)
    xdo("mousemove", "--sync", x + 100, y + 100)
    time.sleep(0.2)
    return window


def wait_keyboard(engine):
    """Presses Shift until the game reports it. The keyboard is acquired on
    the first frame after the focus came, and keys typed before then are
    lost; on a busy machine that frame can come seconds later."""
    deadline = time.monotonic() + 2 * STEP_TIMEOUT
    while time.monotonic() < deadline:
        engine.mark()
        xdo("key", "shift")
        if engine.poll_line("KEY_UP 42", 2) is not None:
            return
    fail("no key reached the game within %d s of the focus" % (2 * STEP_TIMEOUT))


def hold_key_until(engine, key, wanted):
    """Holds key down until the engine prints wanted, then lets it go at
    once. The key is sampled once a frame, so a short fixed press can fall
    between two frames of a busy engine; and one held on long after it was
    seen counts again. A single xdotool reading its commands from a pipe
    releases it without the delay of starting a new process."""
    holder = subprocess.Popen(["xdotool", "-"], stdin=subprocess.PIPE, text=True)
    try:
        holder.stdin.write("keydown %s\n" % key)
        holder.stdin.flush()
        engine.wait_line(wanted)
    finally:
        holder.stdin.write("keyup %s\n" % key)
        holder.stdin.close()
        try:
            holder.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            holder.kill()
            fail("xdotool did not release %s" % key)


def pointer_at():
    values = dict(line.split("=", 1) for line in xdo("getmouselocation", "--shell").split("\n"))
    return int(values["X"]), int(values["Y"])


def click_at(x, y):
    """Clicks at a screen point. xdotool's "mousemove --sync" waits until the
    pointer has left where it was, and only gives up after about 15 s: asked
    for the point the pointer is already on, it waits all of that for a move
    that never comes. So the pointer is moved only when it is elsewhere, and
    a click that still took that long fails instead of passing slowly."""
    start = time.monotonic()
    if pointer_at() != (x, y):
        xdo("mousemove", "--sync", x, y)
    xdo("click", 1)
    took = time.monotonic() - start
    if took > CLICK_TIMEOUT:
        fail("a click at %d,%d took %.1f s: xdotool waited for a move that never came" % (x, y, took))


def release_in_other_window(engine, window, other):
    """A drag from the game's window onto another window, which the focus
    goes to (as xdotool moves it, the same with or without a manager) and
    where the button and a key held since the game are released; the focus
    then comes back the same way. The game's printed lines must end in the
    first word its start script gives: MOUSE_DOWN, CLICK, MOUSE_UP, then
    KEY_DOWN 61 and KEY_UP 61. The first click and the first key back in the
    window must arrive whole, as every later one does."""
    wx, wy = window_origin(window)
    ox, oy = window_origin(other)
    inside = (wx + 300, wy + 300)
    if pointer_at() != inside:
        xdo("mousemove", "--sync", *inside)
    engine.mark()
    xdo("keydown", "F3")
    xdo("mousedown", 1)
    engine.wait_line(lambda line: line.startswith("MOUSE_DOWN"))
    engine.wait_line("KEY_DOWN 61")
    xdo("mousemove", "--sync", ox + 30, oy + 30)
    engine.mark()
    xdo("windowfocus", "--sync", other)
    engine.wait_line(lambda line: line.startswith("DEACTIVATE"))
    xdo("mouseup", 1)
    xdo("keyup", "F3")
    xdo("mousemove", "--sync", *inside)
    xdo("windowfocus", "--sync", window)
    engine.wait_line(lambda line: line.startswith("ACTIVATE"))
    # The devices are acquired again on the first frame in the foreground.
    wait_keyboard(engine)
    engine.mark()
    xdo("click", 1)
    xdo("key", "F3")
    # The key comes after the click: once its release is read, so is the
    # click, whole or not at all.
    engine.poll_line("KEY_UP 61", STEP_TIMEOUT)
    got = [line.split()[0] if line.startswith(("MOUSE_", "CLICK", "DOUBLE_CLICK")) else line
           for line in engine.new_lines(0.1)
           if line.startswith(("MOUSE_", "CLICK", "DOUBLE_CLICK", "KEY_DOWN 61", "KEY_UP 61"))]
    wanted = ["MOUSE_DOWN", "CLICK", "MOUSE_UP", "KEY_DOWN 61", "KEY_UP 61"]
    if got != wanted:
        fail("the first click and key after a release in another window gave %r, not %r" % (got, wanted))


def children_named(pid, name):
    """The ids of the processes pid started whose command name is name."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        # "pid (comm) state ppid ...": the name may hold spaces, so split after it.
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split(" ")[1])
        if parent == pid and comm == name:
            found.append(int(entry))
    return found


def process_environment(pid):
    with open("/proc/%d/environ" % pid, "rb") as f:
        return dict(item.decode().split("=", 1) for item in f.read().split(b"\0") if b"=" in item)


def session_bus_reachable():
    """Whether this test's own environment offers a session or accessibility
    bus, or a launcher that starts one on demand."""
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    return bool(os.environ.get("DBUS_SESSION_BUS_ADDRESS") or os.environ.get("AT_SPI_BUS_ADDRESS") or
                (runtime and os.path.exists(os.path.join(runtime, "bus"))) or shutil.which("dbus-launch"))


def window_origin(window):
    values = dict(line.split("=", 1) for line in xdo("getwindowgeometry", "--shell", window).split("\n"))
    return int(values["X"]), int(values["Y"])


# The pop-up's caption stays empty whatever page it shows: it is the
# engine's visible window without a name that was not there before the page
# was asked for (1 x 1 windows are the page's own helpers).
def unnamed_windows(engine):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(engine.proc.pid), "--name", "^$"],
                           capture_output=True, text=True, timeout=STEP_TIMEOUT)
    return set(found.stdout.split()) if found.returncode == 0 else set()


def popup_window(engine, before):
    deadline = time.monotonic() + POPUP_TIMEOUT
    while True:
        shown = [w for w in sorted(unnamed_windows(engine) - before) if window_size(w) != (1, 1)]
        if shown:
            return shown[0]
        if time.monotonic() > deadline:
            fail("the pop-up did not show within %d s" % POPUP_TIMEOUT)
        time.sleep(0.2)


def wait_popup_gone(engine, popup, message):
    deadline = time.monotonic() + STEP_TIMEOUT
    while popup in unnamed_windows(engine):
        if time.monotonic() > deadline:
            fail(message)
        time.sleep(0.2)


def wait_gone(name, message):
    """Waits until no visible window has the name."""
    deadline = time.monotonic() + STEP_TIMEOUT
    while subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True,
                         timeout=STEP_TIMEOUT).returncode == 0:
        if time.monotonic() > deadline:
            fail(message)
        time.sleep(0.2)


def window_size(window):
    values = dict(line.split("=", 1) for line in xdo("getwindowgeometry", "--shell", window).split("\n"))
    return int(values["WIDTH"]), int(values["HEIGHT"])


def xclip(*args, text=None):
    # xclip -i leaves a child behind that owns the selection: it must not
    # hold our pipes open.
    out = subprocess.DEVNULL if text is not None else subprocess.PIPE
    try:
        result = subprocess.run(["xclip", "-selection", "clipboard"] + list(args), input=text, stdout=out,
                                stderr=out, text=True, timeout=STEP_TIMEOUT)
    except subprocess.TimeoutExpired:
        fail("xclip %s did not finish" % " ".join(args))
    if result.returncode != 0:
        fail("xclip %s failed: %s" % (" ".join(args), (result.stderr or "").strip()))
    return result.stdout


def expect_order(lines, wanted):
    """The wanted lines appear in lines, in this order, each by its prefix."""
    at = 0
    for want in wanted:
        while at < len(lines) and not lines[at].startswith(want):
            at += 1
        if at == len(lines):
            fail("%r missing (in order %r) from %r" % (want, wanted, lines))
        at += 1


def case_keys(engine):
    engine.mark()
    xdo("key", "a")
    engine.wait_line("KEY_UP 30")
    lines = engine.new_lines()
    expect_order(lines, ["KEY_DOWN 30", "KEY_UP 30"])
    # The character comes with the window's messages, the scan code with the
    # frame's poll; both arrive, in the same frame.
    codes = [line for line in lines if line.startswith("KEY_CODE")]
    if codes != ["KEY_CODE a"]:
        fail("typed text: %r" % codes)
    # Alt with a letter is a system key: its scan codes come with the alt
    # flag, but it types nothing; the next plain key types again.
    scan_codes = {"a": 30, "s": 31}
    for keys, wanted in (("alt+a", []), ("a", ["KEY_CODE a"]), ("alt+shift+s", []), ("s", ["KEY_CODE s"])):
        engine.mark()
        xdo("key", keys)
        code = scan_codes[keys.split("+")[-1]]
        engine.wait_line(lambda line: line.startswith("KEY_UP %d" % code))
        if keys.startswith("alt"):
            engine.wait_line(lambda line: line.startswith("KEY_UP 56"))
        lines = engine.new_lines()
        if keys.startswith("alt"):
            expect_order(lines, ["KEY_DOWN 56", "KEY_DOWN %d alt" % code])
        codes = [line for line in lines if line.startswith("KEY_CODE")]
        if codes != wanted:
            fail("%s typed %r" % (keys, codes))


def case_clicks(engine):
    engine.mark()
    xdo("click", "--repeat", 2, "--delay", 80, 1)
    # Both releases, however slow the frames; the check below names what came.
    releases = []
    engine.poll_line(lambda line: line.startswith("MOUSE_UP") and (releases.append(line) or len(releases) == 2),
                     STEP_TIMEOUT)
    lines = [line.split(" ")[0] for line in engine.new_lines(1.0)]
    mouse = [line for line in lines if line in ("MOUSE_DOWN", "MOUSE_UP", "CLICK", "DOUBLE_CLICK")]
    want = ["MOUSE_DOWN", "CLICK", "MOUSE_UP", "MOUSE_DOWN", "CLICK", "DOUBLE_CLICK", "MOUSE_UP"]
    if mouse != want:
        fail("two quick clicks gave %r" % mouse)
    # Stage coordinates are the cursor's in the client area.
    down = [line for line in engine.lines[engine.seen:] if line.startswith("MOUSE_DOWN")][0]
    if down != "MOUSE_DOWN 100 100":
        fail("press reported at %r" % down)


def case_fullscreen(engine):
    engine.mark()
    xdo("key", "F11")
    engine.wait_line(lambda line: line.startswith("FULLSCREEN"))
    lines = engine.new_lines()
    expect_order(lines, ["RESIZE", "FULLSCREEN"])
    expect_order(lines, ["MOVE", "FULLSCREEN"])
    screen = xdo("getdisplaygeometry").split()
    full = [line for line in lines if line.startswith("FULLSCREEN")][0]
    if full.split(" ")[1] != "%sx%s" % (screen[0], screen[1]):
        fail("full screen stage size %r on a %r screen" % (full, screen))
    engine.mark()
    xdo("key", "F11")
    engine.wait_line(lambda line: line.startswith("FULLSCREEN 800x600"))


def case_home(engine, window):
    engine.mark()
    hold_key_until(engine, "Home", "VISIBLE 800x600 false")
    wait_gone("^QX$", "HOME left the window shown")
    # Hidden, the window has no focus; the key is read from the display.
    engine.mark()
    hold_key_until(engine, "Home", "VISIBLE 800x600 true")
    xdo("search", "--sync", "--onlyvisible", "--name", "^QX$")
    # One toggle for each press, not one more while the key was held.
    toggles = [line for line in engine.new_lines() if line.startswith("VISIBLE")]
    if toggles != ["VISIBLE 800x600 true"]:
        fail("a press of HOME while hidden gave %r" % toggles)


def case_clipboard(engine):
    engine.mark()
    xdo("key", "c")
    engine.wait_line("CLIPBOARD SET")
    out = xclip("-o")
    if out != "qx clip out":
        fail("xclip read %r" % out)
    xclip("-i", text="from xclip")
    engine.mark()
    xdo("key", "v")
    engine.wait_line("CLIPBOARD from xclip")


def case_restart(engine):
    engine.mark()
    xdo("key", "F5")
    # The new run starts only once the old one's server has saved.
    line = engine.wait_line(lambda line: line.startswith("GENERATION 2"), timeout=40)
    if line != "GENERATION 2 saved":
        fail("the new run started before the save: %r" % line)
    try:
        rc = engine.proc.wait(timeout=EXIT_TIMEOUT)
    except subprocess.TimeoutExpired:
        fail("the old process did not end after F5")
    if rc != 0:
        fail("the old process ended with %d" % rc)
    engine.wait_line("READY")
    window = main_window(echo=engine)
    engine.extra_pids.add(int(xdo("getwindowpid", window)))
    engine.mark()
    xdo("key", "q")


def case_restart_slow(engine):
    """F5 while the save shows no progress for longer than the stop waits: the
    restart happens once the save has ended, and the game never goes on
    without its server."""
    engine.mark()
    xdo("key", "F5")
    engine.wait_line("restart: the server does not answer yet; restarting once it has saved", timeout=40)
    line = engine.wait_line(lambda line: line.startswith("GENERATION 2"), timeout=40)
    if line != "GENERATION 2 saved":
        fail("the new run started before the save: %r" % line)
    try:
        rc = engine.proc.wait(timeout=EXIT_TIMEOUT)
    except subprocess.TimeoutExpired:
        fail("the old process did not end after its late save")
    if rc != 0:
        fail("the old process ended with %d" % rc)
    engine.wait_line("READY")
    window = main_window(echo=engine)
    engine.extra_pids.add(int(xdo("getwindowpid", window)))
    engine.mark()
    xdo("key", "q")


def browser_libraries(pid):
    """The pop-up's module and the GTK/WebKit libraries mapped in pid."""
    with open("/proc/%d/maps" % pid) as f:
        names = {line.split()[-1].rsplit("/", 1)[-1] for line in f if "/" in line}
    return sorted(n for n in names if n.startswith(("libqxbrowserpopup", "libwebkit2gtk", "libgtk-3", "libjavascriptcoregtk")))


def case_browser(engine, window):
    # GTK and WebKit are loaded with the first page, not at the start.
    loaded = browser_libraries(engine.proc.pid)
    if loaded:
        fail("the pop-up's libraries were loaded before any page was asked for: %r" % loaded)
    engine.mark()
    before = unnamed_windows(engine)
    xdo("key", "b")
    asked = time.monotonic()
    engine.wait_line("POPUP OPENED")
    loaded = browser_libraries(engine.proc.pid)
    for wanted in ("libqxbrowserpopup", "libwebkit2gtk"):
        if not any(n.startswith(wanted) for n in loaded):
            fail("the pop-up opened without %s loaded: %r" % (wanted, loaded))
    popup = popup_window(engine, before)
    print("the pop-up showed %.1f s after the key" % (time.monotonic() - asked), flush=True)
    # With no session bus to reach, every look for one forks the engine to
    # search for a bus launcher that is not there: the engine turns GTK's
    # accessibility bridge off and names the bus as disabled before GTK
    # starts, and the web processes it starts inherit that. Where a bus can
    # be reached, both stay as the user has them.
    pages = children_named(engine.proc.pid, "WebKitWebProces")
    if not pages:
        fail("the pop-up's page has no web process of the engine's")
    page_environment = process_environment(pages[0])
    reachable = session_bus_reachable()
    for name, settled in (("NO_AT_BRIDGE", "1"), ("DBUS_SESSION_BUS_ADDRESS", "disabled:")):
        if name in os.environ and (reachable or os.environ[name]):
            wanted = os.environ[name]
        else:
            wanted = None if reachable else settled
        got = page_environment.get(name)
        if got != wanted:
            fail("the pop-up's web process has %s=%r, expected %r" % (name, got, wanted))
    # The pop-up sits 50 pixels right of and below the main window.
    mx, my = window_origin(window)
    px, py = window_origin(popup)
    if (px - mx, py - my) != (50, 50):
        fail("pop-up at %d,%d over a main window at %d,%d" % (px, py, mx, my))
    # And is 100 pixels narrower and lower (no window manager: no frame).
    size = window_size(popup)
    if size != (700, 500):
        fail("pop-up of %dx%d over an 800x600 window" % size)
    # While it is open the main window takes no input.
    xdo("windowfocus", "--sync", window)
    engine.mark()
    xdo("key", "a")
    # The pointer already rests there (main_window put it there).
    click_at(mx + 100, my + 100)
    quiet = [line for line in engine.new_lines(1.0) if line.startswith(("KEY_", "MOUSE_", "CLICK"))]
    if quiet:
        fail("the main window took input under the pop-up: %r" % quiet)
    # Its close button.
    if subprocess.run([CLOSE_TOOL, popup], timeout=STEP_TIMEOUT).returncode != 0:
        fail("could not ask the pop-up to close")
    wait_popup_gone(engine, popup, "the pop-up stayed open")
    # Closed, the main window has the focus and its input back.
    main_window(echo=engine)
    engine.mark()
    xdo("key", "a")
    engine.wait_line("KEY_DOWN 30")


def case_layout(engine, window, ready):
    # The widget game prints "READY x y width height": the button's box on
    # the stage, which is the window's client area.
    x, y, width, height = (int(value) for value in ready.split(" ")[1:5])
    if width <= 0 or height <= 0:
        fail("the button has no area: %r" % ready)
    wx, wy = window_origin(window)
    # A click beside the button is none of its business.
    engine.mark()
    xdo("mousemove", "--sync", wx + x + width + 20, wy + y + height // 2)
    time.sleep(0.2)
    xdo("click", 1)
    beside = [line for line in engine.new_lines(1.0) if line.startswith("BUTTON")]
    if beside:
        fail("a click beside the button reached it: %r" % beside)
    engine.mark()
    xdo("mousemove", "--sync", wx + x + width // 2, wy + y + height // 2)
    time.sleep(0.2)
    xdo("click", 1)
    engine.wait_line("BUTTON 106")
    codes = [line for line in engine.new_lines() if line.startswith("BUTTON")]
    if codes != ["BUTTON 105", "BUTTON 103", "BUTTON 106"]:
        fail("a click on the button gave %r" % codes)


def case_story(engine, window, ready):
    # The story game prints "READY x y width height": the skip button's box
    # on the stage. A click beside it leaves the story playing; a click on it
    # stops the story, which reports its end.
    x, y, width, height = (int(value) for value in ready.split(" ")[1:5])
    if width <= 0 or height <= 0:
        fail("the skip button has no area: %r" % ready)
    wx, wy = window_origin(window)
    engine.mark()
    xdo("mousemove", "--sync", wx + x - 40, wy + y - 40)
    time.sleep(0.2)
    xdo("click", 1)
    beside = [line for line in engine.new_lines(1.0) if line.startswith("STORY")]
    if beside:
        fail("a click beside the skip button ended the story: %r" % beside)
    xdo("mousemove", "--sync", wx + x + width // 2, wy + y + height // 2)
    time.sleep(0.2)
    xdo("click", 1)
    engine.wait_line(lambda line: line.startswith("STORY PLAYOUT false"))


def case_text(engine):
    # The first input has the focus and records its edits.
    engine.wait_line("TEXT first  0")
    xdo("type", "--delay", 60, "abc")
    engine.wait_line("TEXT first abc 3")
    for text in ("ab 2", "a 1", " 0"):
        xdo("key", "ctrl+z")
        engine.wait_line("TEXT first " + text)
    xdo("key", "ctrl+y")
    engine.wait_line("TEXT first a 1")
    # A text from another program, pasted.
    xclip("-i", text="xy")
    xdo("key", "ctrl+v")
    engine.wait_line("TEXT first axy 3")
    # A CJK character from the desktop's clipboard is one GBK pair here;
    # the arrows step over it and Backspace takes both bytes.
    xdo("key", "ctrl+a", "BackSpace")
    engine.wait_line("TEXT first  0")
    xclip("-i", text="\u4e2d")
    xdo("key", "ctrl+v")
    engine.wait_line("TEXT first \\xD6\\xD0 2")
    xdo("key", "Left")
    engine.wait_line("TEXT first \\xD6\\xD0 0")
    xdo("key", "Right")
    engine.wait_line("TEXT first \\xD6\\xD0 2")
    xdo("key", "BackSpace")
    engine.wait_line("TEXT first  0")
    # Tab moves to the alphabet-only input, which drops the pair.
    xdo("key", "Tab")
    engine.wait_line("TEXT second  0")
    xclip("-i", text="a\u4e2db")
    xdo("key", "ctrl+v")
    engine.wait_line("TEXT second ab 2")
    engine.mark()
    xdo("key", "Escape")


def point_at(engine, x, y, label):
    """Moves the pointer to (x, y) until the engine has reported it over the
    part named label ("OVER label" later than any "OUT label"): a motion the
    window missed is made again, a pixel aside."""
    def over():
        engine.mark()
        state = [line for line in engine.lines if line in ("OVER " + label, "OUT " + label)]
        return bool(state) and state[-1].startswith("OVER ")

    for attempt in range(8):
        xdo("mousemove", "--sync", x + attempt % 2, y)
        end = time.monotonic() + 3
        while time.monotonic() < end:
            if over():
                return
            time.sleep(0.1)
    fail("the pointer never reached %r" % label)


def case_widgets(engine, window, ready):
    # "READY x y w h" is the combo's box; "INCREASE x y w h", printed just
    # before, the scroll bar's increase button. Both in stage coordinates.
    x, y, width, height = (int(value) for value in ready.split(" ")[1:5])
    increase = [line for line in engine.lines if line.startswith("INCREASE ")]
    if not increase or width <= 0 or height <= 0:
        fail("no widget boxes: %r %r" % (ready, increase))
    ix, iy, iwidth, iheight = (int(value) for value in increase[-1].split(" ")[1:5])
    wx, wy = window_origin(window)

    # Open the combo, then pick its second item (rows of 24 under it).
    point_at(engine, wx + x + width // 2, wy + y + height // 2, "combo")
    xdo("click", 1)
    engine.wait_line("OPEN")
    point_at(engine, wx + x + width // 2, wy + y + height + 24 + 12, "beta")
    xdo("click", 1)
    engine.wait_line("CLOSED")
    lines = engine.new_lines()
    picks = [line for line in lines if line.startswith("CHANGE_TXT") or line.endswith("SELECTED")]
    if picks != ["CHANGE_TXT beta", "DESELECTED"]:
        fail("picking the second item gave %r" % lines)

    # Hold the increase button for one second of scheduler time (the game
    # runs with a fixed 10 ms frame): one step, then, after the 500 ms delay,
    # one more per 10 ms.
    point_at(engine, wx + ix + iwidth // 2, wy + iy + iheight // 2, "increase")
    xdo("mousedown", 1)
    first = engine.wait_line(lambda line: line.startswith("VALUE "))
    start = int(first.split(" ")[2])
    engine.wait_line(lambda line: line.startswith("VALUE ") and int(line.split(" ")[2]) >= start + 1000, timeout=60)
    xdo("mouseup", 1)
    values = [tuple(int(v) for v in line.split(" ")[1:3]) for line in engine.new_lines(1.0)
              if line.startswith("VALUE ")]
    if values[0][0] != 10:
        fail("the press did not step by 10: %r" % values[:3])
    repeats = values[1:]
    if not repeats or repeats[0][1] != start + 510:
        fail("the repeat did not start 510 ms after the press: %r" % values[:3])
    for value, at in repeats:
        if value != 10 + (at - start - 500) // 10:
            fail("value %d at %d ms after the press: not one more per 10 ms" % (value, at - start))
    last_value, last_at = repeats[-1]
    if last_at < start + 1000:
        fail("the repeat stopped early: %r" % (repeats[-1],))
    # Released: nothing more moves.
    engine.mark()
    time.sleep(0.5)
    later = [line for line in engine.new_lines() if line.startswith("VALUE ")]
    if later:
        fail("the bar kept moving after the release: %r" % later)


def case_textarea(engine, window, ready):
    # "READY x y w h" is the area's box; "INCREASE x y w h", printed just
    # before, the vertical bar's increase button. Both in stage coordinates.
    x, y, width, height = (int(value) for value in ready.split(" ")[1:5])
    increase = [line for line in engine.lines if line.startswith("INCREASE ")]
    if not increase or width <= 0 or height <= 0:
        fail("no boxes: %r %r" % (ready, increase))
    ix, iy, iwidth, iheight = (int(value) for value in increase[-1].split(" ")[1:5])
    wx, wy = window_origin(window)

    def value_after(action):
        engine.mark()
        action()
        line = engine.wait_line(lambda line: line.startswith("VALUE "))
        return tuple(int(v) for v in line.split(" ")[1:3])

    # The wheel over the text: down shows later lines, up earlier ones; the
    # text moves by the same amount for each step of 10.
    point_at(engine, wx + x + width // 3, wy + y + height // 2, "area")
    first = value_after(lambda: xdo("click", 5))
    second = value_after(lambda: xdo("click", 5))
    back = value_after(lambda: xdo("click", 4))
    if (first[0], second[0], back[0]) != (10, 20, 10):
        fail("the wheel gave the values %r" % [first, second, back])
    # Offsets are printed as whole pixels: twice a step may differ by one.
    if not (first[1] < 0 and abs(second[1] - 2 * first[1]) <= 1 and back[1] == first[1]):
        fail("the text did not follow the wheel: %r" % [first, second, back])
    # The bar's own button steps it too, and the text with it.
    point_at(engine, wx + ix + iwidth // 2, wy + iy + iheight // 2, "increase")
    pressed = value_after(lambda: xdo("click", 1))
    if pressed != second:
        fail("the increase button gave %r, not %r" % (pressed, second))
    # Enter in the focused area becomes the newline it inserts: a KEY_CODE
    # listener added after the area's own reads 10, not 13.
    engine.mark()
    point_at(engine, wx + x + width // 3, wy + y + height // 2, "area")
    xdo("click", 1)
    engine.wait_line("LISTENING")
    for key, wanted in (("x", "CHAR 120"), ("Return", "CHAR 10")):
        engine.mark()
        xdo("key", key)
        line = engine.wait_line(lambda line: line.startswith("CHAR "))
        if line != wanted:
            fail("%s reached a later listener as %r, not %r" % (key, line, wanted))


def open_popup(engine):
    engine.mark()
    before = unnamed_windows(engine)
    xdo("key", "b")
    engine.wait_line("POPUP OPENED")
    popup_window(engine, before)


def expect_clean_end(engine, how):
    """The run ended as closing its window ends it: exit 0, the server saved."""
    try:
        rc = engine.proc.wait(timeout=EXIT_TIMEOUT)
    except subprocess.TimeoutExpired:
        fail("%s: the engine did not end within %d s" % (how, EXIT_TIMEOUT))
    engine.reader.join(timeout=STEP_TIMEOUT)
    if rc != 0:
        fail("%s: the engine ended with %d" % (how, rc))
    if not os.path.exists(os.path.join(engine.work, "server_saved.txt")):
        fail("%s: the server did not save before the end" % how)


def case_signals():
    # Ctrl+C (SIGINT) and a polite kill (SIGTERM) on the offscreen driver and
    # on X11, with and without the pop-up's libraries loaded, and the frame
    # limit after the pop-up opened. Some runs start with SIGINT ignored, as
    # a game started in the background by a script has it. The game draws
    # text, so the engine's fonts are in use when it ends.
    runs = (
        ("offscreen", signal.SIGINT, False, False),
        ("offscreen", signal.SIGTERM, False, True),
        ("x11", signal.SIGINT, False, True),
        ("x11", signal.SIGTERM, False, False),
        ("x11", signal.SIGINT, True, False),
        ("x11", signal.SIGTERM, True, True),
    )
    for number, (video, signum, popup, ignored) in enumerate(runs):
        how = "%s on %s%s%s" % (signal.Signals(signum).name, video, " with the pop-up open" if popup else "",
                                " (SIGINT ignored by the parent)" if ignored else "")
        print("case: " + how, flush=True)
        engine = Engine(work=os.path.join(WORK, "run%d" % number), start=TEXT_GAME, video=video,
                        ignore_interrupts=ignored)
        try:
            engine.wait_line("READY", timeout=60)
            if popup:
                main_window(echo=engine)
                open_popup(engine)
            os.kill(engine.proc.pid, signum)
            expect_clean_end(engine, how)
        finally:
            engine.stop()
    how = "the frame limit after the pop-up opened"
    print("case: " + how, flush=True)
    engine = Engine(work=os.path.join(WORK, "frame_limit"), start=TEXT_GAME + "&popup=1", frames=300)
    try:
        engine.wait_line("POPUP OPENED", timeout=60)
        expect_clean_end(engine, how)
    finally:
        engine.stop()


def case_ime():
    """The desktop's input method, through a stand-in for its bus: the engine
    asks it to show the composition in a window of its own (its capabilities
    leave out pre-edit text, 1, which would make the engine the one to draw
    it), places that window at the focused input's caret, and takes the text
    it commits."""
    folder = WORK + "_im"
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    config = os.path.join(folder, "config")
    im = subprocess.Popen([IM_TOOL, os.path.join(folder, "socket")], env=dict(os.environ, XDG_CONFIG_HOME=config),
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          bufsize=1)
    said = queue.Queue()
    threading.Thread(target=echo_lines, args=(im.stdout, "im", said), daemon=True).start()
    heard = []

    def wait_im(match, what, timeout=STEP_TIMEOUT):
        for line in heard:
            if match(line):
                return line
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                line = said.get(timeout=0.1)
            except queue.Empty:
                continue
            if line is None:
                fail("the input method ended while waiting for %s" % what)
            heard.append(line)
            if match(line):
                return line
        fail("the input method never heard %s" % what)

    def commit(text):
        im.stdin.write("commit %s\n" % text)
        im.stdin.flush()

    engine = None
    try:
        address = wait_im(lambda line: line.startswith("LISTENING "), "its start").split(" ", 1)[1]
        # The stand-in is also the session bus the window library asks for.
        engine = Engine(extra_env={"XDG_CONFIG_HOME": config, "DBUS_SESSION_BUS_ADDRESS": address,
                                   "IBUS_ADDRESS": None, "SDL_IM_MODULE": None, "XMODIFIERS": None})
        engine.wait_line("READY", timeout=60)
        engine.wait_line("TEXT first  0")
        window = main_window()
        wx, wy = window_origin(window)
        wait_im(lambda line: line.startswith("CAPS "), "the capabilities")
        caps = [line for line in heard if line.startswith("CAPS ")]
        if caps != ["CAPS 8"]:
            fail("the engine told the input method %r: the composition is the input method's to show" % caps)
        # Each key passes the input method, which hands it back; the first
        # input is at (100, 100) and 300 wide, its caret on its top edge.
        xdo("type", "--delay", 60, "a")
        engine.wait_line("TEXT first a 1")
        line = wait_im(lambda line: line.startswith("CURSOR ") and line.endswith(" 1 1"), "the caret's place")
        x, y = (int(value) for value in line.split(" ")[1:3])
        if not (wx + 100 <= x <= wx + 400 and y == wy + 100):
            fail("the composition window was placed at %d, %d; the window is at %d, %d" % (x, y, wx, wy))
        commit("\u4e2d")
        engine.wait_line("TEXT first a\\xD6\\xD0 3")
        # The window follows the caret, now past the committed pair; each key
        # also hands the latest place to the input method again.
        xdo("type", "--delay", 60, "b")
        engine.wait_line("TEXT first a\\xD6\\xD0b 4")
        # A character the code page has no place for (an emoji, two halves
        # in UTF-16) comes as one replacement.
        engine.mark()
        commit("\U0001F600")
        engine.wait_line(lambda line: line.startswith("TEXT first a\\xD6\\xD0b?"))
        texts = [line for line in engine.new_lines() if line.startswith("TEXT ")]
        if texts[-1:] != ["TEXT first a\\xD6\\xD0b? 5"]:
            fail("an emoji committed gave %r" % texts)
        wait_im(lambda line: line.startswith("CURSOR ") and line.endswith(" 1 1") and
                int(line.split(" ")[1]) > x + 6 and int(line.split(" ")[2]) == y, "the caret's new place")
        engine.mark()
        xdo("key", "Escape")
        rc = engine.proc.wait(timeout=EXIT_TIMEOUT)
        if rc != 0:
            fail("the engine ended with %d" % rc)
    finally:
        if engine:
            engine.stop()
        im.stdin.close()
        try:
            im.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            im.kill()
            im.wait()


def close_main_window(engine, window):
    """The window's close button, as a window manager sends it: the engine
    ends cleanly, and draws no frame into the destroyed window (its buffer
    locks would fail)."""
    engine.mark()
    if subprocess.run([CLOSE_TOOL, window], timeout=STEP_TIMEOUT).returncode != 0:
        fail("could not ask the main window to close")
    try:
        rc = engine.proc.wait(timeout=EXIT_TIMEOUT)
    except subprocess.TimeoutExpired:
        fail("the engine did not end within %d s of the close request" % EXIT_TIMEOUT)
    engine.reader.join(timeout=STEP_TIMEOUT)
    if rc != 0:
        fail("the engine ended with %d" % rc)
    failed = [line for line in engine.new_lines() if "not drawn" in line or "Failed" in line]
    if failed:
        fail("frames failed as the window closed: %r" % failed)


def destroy_main_window(engine, window):
    """Another client destroys the window outright (no close request): the
    engine ends as its close ends it, exit 0 after the server saved, not on
    the X errors about the window that is gone."""
    engine.mark()
    xdo("windowclose", window)
    expect_clean_end(engine, "the window destroyed by another client")
    errors = [line for line in engine.new_lines() if "X Error" in line or "BadWindow" in line]
    if errors:
        fail("X errors reached the output: %r" % errors)


def quit_engine(engine):
    """Q ends the test game: it must exit, and cleanly."""
    engine.mark()
    xdo("key", "q")
    try:
        rc = engine.proc.wait(timeout=EXIT_TIMEOUT)
    except subprocess.TimeoutExpired:
        fail("the engine did not end within %d s of exitGame" % EXIT_TIMEOUT)
    if rc != 0:
        fail("the engine ended with %d" % rc)


def main():
    if CASE == "signals":
        case_signals()
        return
    if CASE == "ime":
        case_ime()
        return
    if CASE in ("close", "destroy"):
        # The game drawing its line of text: each frame writes vertices.
        engine = Engine(start=TEXT_GAME)
        try:
            engine.wait_line("READY", timeout=60)
            window = main_window()
            time.sleep(1.0)
            if CASE == "close":
                close_main_window(engine, window)
            else:
                destroy_main_window(engine, window)
        finally:
            engine.stop()
        return
    engine = Engine(extra_env={"QX_TEST_SAVE_SECONDS": "2.5"} if CASE == "restart_slow" else None)
    try:
        ready = engine.wait_line(lambda line: line == "READY" or line.startswith("READY "), timeout=60)
        # The game of these cases prints every key it gets.
        echo = engine if CASE in ("keys", "fullscreen", "clipboard", "restart", "restart_slow", "browser") else None
        window = main_window(echo=echo)
        if CASE == "keys":
            case_keys(engine)
            case_clicks(engine)
        elif CASE == "fullscreen":
            case_fullscreen(engine)
            case_home(engine, window)
        elif CASE == "clipboard":
            case_clipboard(engine)
        elif CASE in ("restart", "restart_slow"):
            (case_restart if CASE == "restart" else case_restart_slow)(engine)
            engine.reader.join(timeout=STEP_TIMEOUT)
            return
        elif CASE == "browser":
            case_browser(engine, window)
        elif CASE == "layout":
            case_layout(engine, window, ready)
        elif CASE == "story":
            case_story(engine, window, ready)
        elif CASE == "text":
            case_text(engine)
            rc = engine.proc.wait(timeout=EXIT_TIMEOUT)
            if rc != 0:
                fail("the engine ended with %d" % rc)
            return
        elif CASE == "widgets":
            case_widgets(engine, window, ready)
        elif CASE == "textarea":
            case_textarea(engine, window, ready)
        else:
            fail("unknown case " + CASE)
        quit_engine(engine)
    finally:
        engine.stop()


if __name__ == "__main__":
    main()
    print("PASS")
