#!/usr/bin/env python3
"""The tour's display-list page in the engine, headless, on a fixed 20 ms
frame clock: the layers draw in their order (the ball in the effect layer
over the map layer's backdrop and under the UI layer's bar) and the ball
moves from frame to frame.

usage: tour_display.py ENGINE SAMPLES MODELS WORK
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

ENGINE, SAMPLES, MODELS, WORK = sys.argv[1:5]

# The layers panel (display.lua): backdrop from x 24, bar at x 156 to 252,
# the ball 56 pixels wide from x 28 at 160 pixels a second, its middle at
# y 192.
BALL_Y = 192
BLUE, GREEN = (41, 77, 140), (38, 179, 89)


def fail(message):
    sys.stdout.write("FAIL: %s\n" % message)
    raise SystemExit(1)


def read_png(path):
    """An 8-bit RGBA PNG as (width, rows of bytes)."""
    data = open(path, "rb").read()
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour != 6:
                fail("%s is not 8-bit RGBA" % path)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw, stride, rows, previous = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up, corner = previous[i], previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    return width, rows


def frame(number):
    """The window's pixels after the given frame of the display page."""
    shutil.rmtree(WORK, ignore_errors=True)
    shutil.copytree(SAMPLES, WORK)
    shutil.copytree(MODELS, os.path.join(WORK, "models"), dirs_exist_ok=True)
    shot = os.path.join(WORK, "frame.png")
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", QX_FRAME_MS="20",
               QX_EXIT_AFTER_FRAMES=str(number + 2), QX_SCREENSHOT="%d:%s" % (number, shot),
               ASAN_OPTIONS="detect_leaks=0:abort_on_error=0")
    result = subprocess.run([ENGINE, "scripts/main.lua?scripts/main.lua&page=1"], cwd=WORK, env=env,
                            capture_output=True, text=True, timeout=120)
    sys.stdout.write(result.stdout)
    if result.returncode != 0 or "tour: page 1 display" not in result.stdout or "LUA ERROR" in result.stdout:
        fail("the engine did not show the display page: %d\n%s" % (result.returncode, result.stderr))
    width, rows = read_png(shot)

    def pixel(x, y):
        return tuple(rows[y][x * 4:x * 4 + 3])

    return pixel


def near(colour, wanted, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def ball(colour):
    # The ball is red, lit: red well above green and blue.
    return colour[0] > 100 and colour[0] > colour[1] + 40 and colour[0] > colour[2] + 40


def ball_left(pixel):
    """The leftmost column of the ball on its middle row in the panel."""
    for x in range(24, 384):
        if ball(pixel(x, BALL_Y)):
            return x
    return None


def main():
    early = frame(30)
    if not near(early(300, 110), BLUE):
        fail("the map layer's backdrop: %r" % (early(300, 110),))
    if not near(early(200, 110), GREEN):
        fail("the UI layer's bar: %r" % (early(200, 110),))
    start = ball_left(early)
    if start is None:
        fail("the ball is not in the layers panel")
    # Where ball and bar meet, the bar (UI layer) covers the ball (effect
    # layer); beside the bar the ball covers the backdrop (map layer).
    if not near(early(160, BALL_Y), GREEN):
        fail("the bar does not cover the ball: %r" % (early(160, BALL_Y),))
    later = frame(60)
    moved = ball_left(later)
    if moved is None or moved == start:
        fail("the ball did not move: %r then %r" % (start, moved))
    print("ball at x %d after 30 frames, %d after 60" % (start, moved))


if __name__ == "__main__":
    main()
    print("PASS")
