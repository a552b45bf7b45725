#!/usr/bin/env python3
"""The main window under a window manager (openbox, started here on the
Xvfb display): what the manager does to the window (minimise, restore,
maximise, focus changes by a click) must leave the game's pictures and
input as they were. tests/app/x11manager prints what the engine reports.

usage: x11_manager.py ENGINE GAME WORK CASE CLOSE-WINDOW-TOOL

pictures: pictures drawn once into render textures still show after every
          minimise and restore, maximise, full screen and stage resize.
repeat:   an arrow key held in a text input and released in another window
          stops the caret when the focus leaves.
click:    the click that brings the window back is a press and a release;
          after a drag released over another window, so is the first click
          back.
"""
import subprocess
import sys
import time

import x11_input
from window_manager import WindowManager
from x11_input import Engine, fail, xdo, STEP_TIMEOUT

CASE = sys.argv[4]


def activate(window):
    """Asks the manager to give the window the focus (and to restore it)."""
    xdo("windowactivate", "--sync", window)


def game_window(engine):
    window = xdo("search", "--sync", "--onlyvisible", "--name", "^QX$").split("\n")[0]
    activate(window)
    x11_input.wait_keyboard(engine)
    return window


def other_window():
    """Another program's window, in the screen's bottom left corner, clear of
    the game's; its process and window id. It takes the focus when clicked
    (its input hint on: the manager gives none to a window without it)."""
    proc = subprocess.Popen(["xmessage", "-name", "qxother", "-xrm", "*input: true", "-buttons", "", "-geometry", "160x60+0+690",
                             "other window"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = xdo("search", "--sync", "--onlyvisible", "--classname", "qxother").split("\n")[0]
    return proc, window


def capture(window):
    """The window's client area: (width, height, RGB bytes)."""
    result = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True,
                            timeout=STEP_TIMEOUT)
    data = result.stdout
    fields = data.split(maxsplit=4) if result.returncode == 0 else []
    if len(fields) < 5 or fields[0] != b"P6":
        fail("import gave no picture: %s" % result.stderr.decode(errors="replace"))
    width, height = int(fields[1]), int(fields[2])
    pixels = fields[4]
    if len(pixels) < width * height * 3:
        fail("import gave %d bytes for %dx%d" % (len(pixels), width, height))
    return width, height, pixels


# Where the game's two pictures are (client pixels): the red square at
# (10, 10) and the blue one with a red middle at (60, 10), each 32 wide.
RED, BLUE = (255, 0, 0), (0, 0, 255)
PROBES = [((14, 14), RED), ((38, 38), RED), ((63, 13), BLUE), ((88, 38), BLUE), ((76, 26), RED)]


def check_pictures(window, when):
    # Frames run a while after the change before the picture is read.
    deadline = time.monotonic() + STEP_TIMEOUT
    while True:
        width, _, pixels = capture(window)
        wrong = []
        for (x, y), want in PROBES:
            at = (y * width + x) * 3
            got = tuple(pixels[at:at + 3])
            if max(abs(a - b) for a, b in zip(got, want)) > 8:
                wrong.append("%d,%d is %r, not %r" % (x, y, got, want))
        if not wrong:
            return
        if time.monotonic() > deadline:
            fail("%s: the pictures drawn once are gone: %s" % (when, "; ".join(wrong)))
        time.sleep(0.5)


def case_pictures(engine, window):
    check_pictures(window, "at the start")

    def minimise_restore():
        xdo("windowminimize", "--sync", window)
        engine.wait_line("RESIZE 0x0")
        activate(window)
        engine.wait_line("RESIZE 800x600")

    def maximise():
        subprocess.run(["wmctrl", "-i", "-r", window, "-b", "add,maximized_vert,maximized_horz"], check=True,
                       timeout=STEP_TIMEOUT)
        engine.wait_line(lambda line: line.startswith("RESIZE ") and line != "RESIZE 800x600")

    def unmaximise():
        subprocess.run(["wmctrl", "-i", "-r", window, "-b", "remove,maximized_vert,maximized_horz"], check=True,
                       timeout=STEP_TIMEOUT)
        engine.wait_line("RESIZE 800x600")

    # Read back once the window is back: in full screen the manager leaves
    # the window's top rows above the screen, where no picture can be read.
    def full_screen_and_back():
        xdo("key", "F11")
        engine.wait_line(lambda line: line.startswith("FULLSCREEN ") and line != "FULLSCREEN 800x600")
        time.sleep(0.5)
        xdo("key", "F11")
        engine.wait_line("FULLSCREEN 800x600")

    def resized():
        xdo("key", "1")
        engine.wait_line("RESIZE 640x480")

    for name, change in (("minimised and restored", minimise_restore), ("maximised", maximise),
                         ("back from maximised", unmaximise), ("in full screen and back", full_screen_and_back),
                         ("set to 640x480", resized)):
        engine.mark()
        change()
        activate(window)
        check_pictures(window, name)


def case_repeat(engine, window):
    proc, other = other_window()
    try:
        activate(window)
        engine.mark()
        carets = [line for line in engine.lines if line.startswith("CARET ")]
        if carets[-1:] != ["CARET 200"]:
            fail("the caret is not at the end of the text: %r" % carets[-1:])
        holder = subprocess.Popen(["xdotool", "-"], stdin=subprocess.PIPE, text=True)
        try:
            engine.mark()
            holder.stdin.write("keydown Left\n")
            holder.stdin.flush()
            # The repeat runs: steps 50 ms apart after the first 500 ms.
            engine.wait_line(lambda line: line.startswith("CARET ") and int(line.split()[1]) <= 196)
            activate(other)
            engine.wait_line("DEACTIVATE 800x600")
            holder.stdin.write("keyup Left\n")
        finally:
            holder.stdin.close()
            holder.wait(timeout=STEP_TIMEOUT)
        # What the frames before the focus left still moved shows by now.
        lines_for(engine, 0.5)
        moved = [line for line in lines_for(engine, 1.5) if line.startswith("CARET ")]
        if moved:
            fail("the caret went on moving after the focus left: %r" % moved[:5])
        activate(window)
        engine.wait_line("ACTIVATE 800x600")
        moved = [line for line in lines_for(engine, 1.0) if line.startswith("CARET ")]
        if moved:
            fail("the caret moved again when the focus came back: %r" % moved[:5])
        released = [line for line in engine.lines if line == "KEY_UP 203"]
        if len(released) != 1:
            fail("the held key was released %d times" % len(released))
    finally:
        proc.kill()
        proc.wait(timeout=STEP_TIMEOUT)


def lines_for(engine, seconds):
    """The lines the engine prints in the next seconds (a game that keeps
    printing never goes quiet)."""
    engine.mark()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        engine.poll_line(lambda line: False, max(0.0, end - time.monotonic()))
    return engine.lines[engine.seen:]


def case_click(engine, window):
    proc, other = other_window()
    try:
        activate(window)
        wx, wy = x11_input.window_origin(window)
        # A click on the other window: the manager gives it the focus.
        ox, oy = x11_input.window_origin(other)
        engine.mark()
        x11_input.click_at(ox + 30, oy + 30)
        engine.wait_line("DEACTIVATE 800x600")
        # A press on the game's window: the manager gives it the focus and
        # hands the press on. It is held until the game has seen it.
        xdo("mousemove", "--sync", wx + 300, wy + 300)
        engine.mark()
        holder = subprocess.Popen(["xdotool", "-"], stdin=subprocess.PIPE, text=True)
        try:
            holder.stdin.write("mousedown 1\n")
            holder.stdin.flush()
            engine.wait_line("ACTIVATE 800x600")
            down = engine.wait_line(lambda line: line.startswith("MOUSE_DOWN "))
            holder.stdin.write("mouseup 1\n")
        finally:
            holder.stdin.close()
            holder.wait(timeout=STEP_TIMEOUT)
        engine.wait_line(lambda line: line.startswith("MOUSE_UP"))
        # Where the manager's frame puts the client area is its own: the
        # press lies somewhere inside the stage.
        x, y = (int(value) for value in down.split()[1:3])
        if not (0 < x < 800 and 0 < y < 600):
            fail("the press came at %d, %d, outside the stage" % (x, y))
        buttons = [line for line in engine.new_lines() if line.startswith(("MOUSE_", "CLICK", "DOUBLE_CLICK"))]
        if [line.split()[0] for line in buttons if line.startswith("MOUSE_")] != ["MOUSE_DOWN", "MOUSE_UP"]:
            fail("the click that brought the window back gave %r" % buttons)
        # A drag out onto the other window, released there after the focus
        # went: the first click back is whole here too.
        x11_input.release_in_other_window(engine, window, other)
    finally:
        proc.kill()
        proc.wait(timeout=STEP_TIMEOUT)


def main():
    manager = WindowManager()
    engine = None
    try:
        engine = Engine()
        engine.wait_line("READY", timeout=60)
        window = game_window(engine)
        if CASE == "pictures":
            case_pictures(engine, window)
        elif CASE == "repeat":
            case_repeat(engine, window)
        elif CASE == "click":
            case_click(engine, window)
        else:
            fail("unknown case " + CASE)
        activate(window)
        engine.mark()
        xdo("key", "Escape")
        rc = engine.proc.wait(timeout=x11_input.EXIT_TIMEOUT)
        if rc != 0:
            fail("the engine ended with %d" % rc)
    finally:
        if engine:
            engine.stop()
        manager.stop()


if __name__ == "__main__":
    main()
    print("PASS")
