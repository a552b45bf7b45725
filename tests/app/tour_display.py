#!/usr/bin/env python3
"""Tour pages in the engine, headless, on a fixed 20 ms frame clock:
- the display-list page: the layers draw in their order (the ball in the
  effect layer over the map layer's backdrop and under the UI layer's bar)
  and the ball moves from frame to frame;
- the models page: the attacking avatar draws its red weapon trail;
- the particles page: the sparks bound to the arm's bone sit at the arm's
  tip wherever the wave has taken it.
No page may print an error line (a script error, a file that fails to load).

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


def bloomed(colour):
    """A flat colour of the map layer as the page's grab image draws it with
    bloom: the blurred layer at half strength screened over itself."""
    return tuple(round(255 * (c * (1 - c / 2) + c / 2)) for c in colour)


# The backdrop (0.16, 0.3, 0.55) is in the map layer, under the bloom; the
# bar (0.15, 0.7, 0.35, alpha 0.85) is in the UI layer, over it.
BLUE, GREEN = bloomed((0.16, 0.3, 0.55)), (38, 179, 89)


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


PAGE_NAMES = {1: "display", 6: "models", 7: "particles"}


def frame(number, page=1):
    """The window's pixels after the given frame of a page (the display page
    unless told)."""
    shutil.rmtree(WORK, ignore_errors=True)
    shutil.copytree(SAMPLES, WORK)
    shutil.copytree(MODELS, os.path.join(WORK, "models"), dirs_exist_ok=True)
    shot = os.path.join(WORK, "frame.png")
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", QX_FRAME_MS="20",
               QX_EXIT_AFTER_FRAMES=str(number + 2), QX_SCREENSHOT="%d:%s" % (number, shot),
               ASAN_OPTIONS="detect_leaks=0:abort_on_error=0")
    result = subprocess.run([ENGINE, "scripts/main.lua?scripts/main.lua&page=%d" % page], cwd=WORK, env=env,
                            capture_output=True, text=True, timeout=120)
    sys.stdout.write(result.stdout)
    shown = "tour: page %d %s" % (page, PAGE_NAMES[page])
    if result.returncode != 0 or shown not in result.stdout:
        fail("the engine did not show the %s page: %d\n%s" % (PAGE_NAMES[page], result.returncode, result.stderr))
    # A script error or a file that fails to load prints its line.
    errors = [line for line in result.stdout.splitlines() if "ERROR" in line]
    if errors:
        fail("the %s page printed: %s" % (PAGE_NAMES[page], errors[0]))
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


def red(colour):
    return colour[0] > colour[1] + 60 and colour[0] > colour[2] + 60


def check_models():
    # The avatar stands on the right of the page; its trail is the only red
    # there (the arms are blue, the ground blue-grey, the labels yellow).
    pixel = frame(150, 6)
    count = sum(1 for y in range(150, 450) for x in range(440, 800) if red(pixel(x, y)))
    if count < 300:
        fail("the avatar's weapon trail: %d red pixels beside it" % count)
    print("models page: %d pixels of trail" % count)


# The particles page's arm (particles.lua): its shoulder at the window's
# (560, 330), 220 pixels long lying to the right at rest.
SHOULDER, REST_TIP = (560, 330), (780, 330)


def distance(a, b):
    return ((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2) ** 0.5


def arm(colour):
    return colour[2] > 120 and colour[2] > colour[0] + 60


def spark(colour):
    return colour[0] > 200 and colour[1] > 170


def check_particles():
    # The sparks must be at the tip however far the wave has turned it;
    # frames where the tip is near its place at rest tell nothing, so a
    # later frame is taken (a quarter of the wave on).
    for number in (100, 108, 116, 124, 132):
        pixel = frame(number, 7)
        blue, bright = [], []
        for y in range(150, 520):
            for x in range(520, 800):
                colour = pixel(x, y)
                if arm(colour):
                    blue.append((x, y))
                elif spark(colour):
                    bright.append((x, y))
        if not blue or not bright:
            fail("the particles page's arm (%d pixels) or sparks (%d pixels) are missing" % (len(blue), len(bright)))
        tip = max(blue, key=lambda p: distance(p, SHOULDER))
        if distance(tip, REST_TIP) < 50:
            continue
        centre = (sum(p[0] for p in bright) / len(bright), sum(p[1] for p in bright) / len(bright))
        if distance(centre, tip) > 40:
            fail("the sparks at (%d, %d) are not at the arm's tip (%d, %d)" % (centre + tip))
        print("particles page: sparks at (%d, %d), the tip at (%d, %d)" % (centre + tip))
        return
    fail("the particles page's arm never turned away from rest")


def check_display():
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


def main():
    check_display()
    check_models()
    check_particles()


if __name__ == "__main__":
    main()
    print("PASS")
