#!/usr/bin/env python3
"""The main window on a real X server (run under xvfb-run), driven with
xdotool: the stage's size is the window's client size after every change,
and a button released in another window is not reported when the window
comes back, while the first click back in it is (tests/app/x11window prints
what the engine reports).

usage: x11_window.py ENGINE GAME WORK CASE CLOSE-WINDOW-TOOL
"""
import subprocess
import sys
import time

import x11_input
from x11_input import Engine, fail, main_window, quit_engine, window_size, xdo, STEP_TIMEOUT

CASE = sys.argv[4]


def case_sizes(engine, window):
    # Keys 1 to 5 ask for 50x50, 0x0, -5x-5, 300x200 and 100x1; the window
    # keeps a least size of 100x100, and the stage must hold what it has.
    for key, asked in (("1", "50x50"), ("2", "0x0"), ("3", "-5x-5"), ("4", "300x200"), ("2", "0x0"),
                       ("5", "100x1")):
        engine.mark()
        xdo("key", key)
        line = engine.wait_line(lambda text: text.startswith("SIZE %s " % asked))
        stage = tuple(int(float(v)) for v in line.split(" ")[2].split("x"))
        # The X server answers the resize asynchronously: wait until it has.
        deadline = time.monotonic() + STEP_TIMEOUT
        real = window_size(window)
        while real != stage and time.monotonic() < deadline:
            time.sleep(0.1)
            real = window_size(window)
        if real != stage:
            fail("setSize(%s): the stage says %dx%d, the window is %dx%d" % (asked, stage[0], stage[1], *real))
        if min(stage) < 100:
            fail("setSize(%s) left a %dx%d window, below its least size" % (asked, *stage))


def case_focus(engine, window):
    """Press in the game, release in another window, come back; then one
    frame reads more mouse input than the device buffer holds; then a drag
    released over another window, and the first click back."""
    other = subprocess.Popen(["xmessage", "-name", "qxother", "-geometry", "200x100+0+0", "other window"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        other_window = xdo("search", "--sync", "--onlyvisible", "--classname", "qxother").split("\n")[0]
        # The focus comes back to the game after the other window showed.
        xdo("windowfocus", "--sync", window)
        engine.mark()
        xdo("mousedown", 1)
        engine.wait_line(lambda line: line.startswith("MOUSE_DOWN"))
        xdo("windowfocus", "--sync", other_window)
        engine.wait_line("DEACTIVATE")
        xdo("mouseup", 1)
        time.sleep(0.5)
        engine.mark()
        xdo("windowfocus", "--sync", window)
        engine.wait_line("ACTIVATE")
        # The devices are acquired again on the first frame in the foreground.
        x11_input.wait_keyboard(engine)
        engine.mark()
        # S makes one frame last 1.5 s; the moves made meanwhile all arrive
        # in the next frame, more of them than the buffer holds.
        xdo("key", "s")
        engine.wait_line("SLOW")
        mover = subprocess.Popen(["xdotool", "-"], stdin=subprocess.PIPE, text=True)
        mover.communicate("".join("mousemove_relative -- %d %d\n" % ((3, 2) if i % 2 else (-3, -2))
                                  for i in range(80)), timeout=STEP_TIMEOUT)
        engine.wait_line("SLOW DONE")
        # A few more frames, and a key to be sure they ran.
        x11_input.wait_keyboard(engine)
        phantom = [line for line in engine.new_lines(1.0) if line.startswith(("MOUSE_UP", "CLICK"))]
        if phantom:
            fail("a release made in another window came back as %r" % phantom)
        # A drag out onto the other window, released there after the focus
        # went: the first click back is whole.
        x11_input.release_in_other_window(engine, window, other_window)
    finally:
        other.kill()
        other.wait(timeout=STEP_TIMEOUT)


def main():
    engine = Engine()
    try:
        engine.wait_line(lambda line: line.startswith("READY "), timeout=60)
        window = main_window(echo=engine)
        if CASE == "sizes":
            case_sizes(engine, window)
        elif CASE == "focus":
            case_focus(engine, window)
        else:
            fail("unknown case " + CASE)
        quit_engine(engine)
    finally:
        engine.stop()


if __name__ == "__main__":
    main()
    print("PASS")
