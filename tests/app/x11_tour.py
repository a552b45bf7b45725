#!/usr/bin/env python3
"""Drives the sample game's tour on a real X server (run under xvfb-run):
keys from xdotool, screenshots of the window from ImageMagick's import.

usage: x11_tour.py ENGINE SAMPLES MODELS WORK pages [SHOTS-FOLDER]
       x11_tour.py ENGINE SAMPLES MODELS WORK rounds
       x11_tour.py ENGINE SAMPLES MODELS WORK clicks

pages:  visits every page through its key and checks that each draws its
        subject where its layout puts it (the region is not the background)
        and that no two pages look the same; with a folder, writes each
        page's screenshot there as a PNG (tools/tour-screenshots.sh).
rounds: after rounds that fill the caches, walks 20 more rounds with Page
        Down and checks that the live object counts and the asset queue's
        tables (F9 prints both) are back where they were and that resident
        memory stays flat.
clicks: every page through a click on its tab; the cut-scene page left
        after its scene has played out twice leaves nothing behind.
pool:   the cut-scene page left during its scene for the display page
        does not grow the tween pool.
restore: under a window manager, pages whose flat shapes are drawn once
        into render textures look as before after a minimise and restore
        (skipped without a window manager).
"""
import os
import queue
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time
import zlib

ENGINE, SAMPLES, MODELS, WORK, CASE = sys.argv[1:6]
SHOTS = sys.argv[6] if len(sys.argv) > 6 else None
WIDTH, HEIGHT = 800, 600
STEP_TIMEOUT = 30
# The stage's clear colour (main.lua: 0.08, 0.1, 0.16).
BACKGROUND = (20, 26, 41)

# The pages in key order: the key that opens each, its name, how long its
# subject needs to show (models and scenes load, the story plays), and the
# regions (x, y, width, height) where its layout draws it.
PAGES = [
    ("Escape", "title", 1.0, [(60, 84, 200, 50), (630, 70, 100, 100), (60, 200, 36, 48)]),
    ("1", "display", 1.5, [(24, 92, 360, 220), (424, 104, 64, 64), (424, 368, 90, 70), (116, 360, 260, 200)]),
    ("2", "widgets", 1.0, [(280, 88, 240, 20), (544, 86, 240, 96), (16, 202, 160, 36), (16, 86, 230, 30)]),
    ("3", "textinput", 1.0, [(16, 214, 760, 300), (126, 88, 250, 24)]),
    ("4", "input", 1.0, [(16, 64, 440, 420), (76, 124, 48, 48)]),
    ("5", "sound", 3.0, [(16, 64, 560, 440), (600, 90, 184, 16)]),
    ("6", "models", 4.0, [(60, 230, 180, 90), (395, 298, 85, 40), (0, 420, 800, 150)]),
    ("7", "particles", 4.0, [(570, 290, 200, 80), (95, 330, 100, 100)]),
    ("8", "world", 4.0, [(100, 150, 600, 400)]),
    ("9", "maps", 1.0, [(64, 80, 672, 448)]),
    ("0", "story", 3.0, [(0, 330, 800, 200), (690, 555, 90, 24)]),
    ("minus", "server", 3.0, [(40, 94, 720, 40), (40, 494, 80, 22), (40, 228, 300, 40)]),
]
ROUNDS = 20


def fail(message):
    sys.stdout.write("FAIL: %s\n" % message)
    sys.stdout.flush()
    raise SystemExit(1)


def xdo(*args):
    result = subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True,
                            timeout=STEP_TIMEOUT)
    if result.returncode != 0:
        fail("xdotool %s failed: %s" % (" ".join(map(str, args)), result.stderr.strip()))
    return result.stdout.strip()


class Tour:
    """The engine on a copy of the sample game, its output read line by line."""

    def __init__(self):
        shutil.rmtree(WORK, ignore_errors=True)
        shutil.copytree(SAMPLES, WORK)
        shutil.copytree(MODELS, os.path.join(WORK, "models"), dirs_exist_ok=True)
        env = dict(os.environ, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy",
                   # A small quarantine, so that resident memory shows what the
                   # game keeps rather than what the sanitizer holds back.
                   # (stdbuf preloads a library of its own in front of the sanitizer.)
                   ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:quarantine_size_mb=16:verify_asan_link_order=0")
        env.pop("QX_EXIT_AFTER_FRAMES", None)
        # The game prints with the C library, which holds a pipe's output
        # back in blocks: stdbuf hands it over line by line.
        self.proc = subprocess.Popen(["stdbuf", "-oL", ENGINE, "scripts/main.lua"], cwd=WORK, env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, bufsize=1)
        self.lines = queue.Queue()
        self.log = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            line = line.rstrip("\n")
            sys.stdout.write("engine: %s\n" % line)
            sys.stdout.flush()
            self.lines.put(line)
        self.lines.put(None)

    def wait_line(self, match, timeout=STEP_TIMEOUT, required=True):
        """The next line accepted by match, and the lines before it; when
        none comes in time, a failure, or (None, lines) if not required."""
        seen = []
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                line = self.lines.get(timeout=0.1)
            except queue.Empty:
                continue
            if line is None:
                fail("the engine ended while waiting")
            self.log.append(line)
            # A script error, a file that fails to load or a program the
            # driver refuses: each prints its line.
            if "ERROR" in line or "Failed" in line:
                fail("the engine reported: %s" % line)
            seen.append(line)
            if match(line):
                return line, seen
        if not required:
            return None, seen
        fail("no awaited line within %d s" % timeout)

    def stop(self):
        try:
            os.kill(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait(timeout=10)

    def rss_kb(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        fail("no VmRSS for the engine")


def window():
    """The tour's window, focused, once a key reaches the game (F9 answers
    with the counts; keys typed before the keyboard is acquired are lost)."""
    found = xdo("search", "--sync", "--onlyvisible", "--name", "^QXEngine tour").split("\n")[0]
    # Under a window manager the manager hands out the focus.
    xdo("windowactivate" if CASE == "restore" else "windowfocus", "--sync", found)
    return found


def counts(tour):
    """F9's output: the live objects by class and the asset tables."""
    xdo("key", "F9")
    tour.wait_line(lambda line: line == "tour: counts")
    _, lines = tour.wait_line(lambda line: line == "tour: counts end")
    table = {}
    for line in lines[:-1]:
        parts = line.split("\t")
        if len(parts) in (2, 3) and parts[-1].isdigit():
            table[parts[0]] = int(parts[-1])
    return table


def wait_keyboard(tour):
    deadline = time.monotonic() + 2 * STEP_TIMEOUT
    while time.monotonic() < deadline:
        xdo("key", "F9")
        try:
            line = tour.lines.get(timeout=2)
        except queue.Empty:
            continue
        if line == "tour: counts":
            tour.wait_line(lambda text: text == "tour: counts end")
            return
        if line is not None:
            tour.log.append(line)
    fail("no key reached the game")


def open_page(tour, index):
    key, name = PAGES[index][0], PAGES[index][1]
    xdo("key", key)
    tour.wait_line(lambda line: line == "tour: page %d %s" % (index, name))


def capture(win):
    """The window's pixels as rows of RGB bytes."""
    result = subprocess.run(["import", "-window", win, "-depth", "8", "rgb:-"], capture_output=True,
                            timeout=STEP_TIMEOUT)
    if result.returncode != 0 or len(result.stdout) != WIDTH * HEIGHT * 3:
        fail("import gave %d bytes: %s" % (len(result.stdout), result.stderr.decode(errors="replace")))
    return result.stdout


def drawn_fraction(pixels, region):
    """The share of the region's pixels that are not the background."""
    x, y, w, h = region
    differing = 0
    for row in range(y, y + h):
        start = (row * WIDTH + x) * 3
        line = pixels[start:start + w * 3]
        for i in range(0, len(line), 3):
            if max(abs(line[i] - BACKGROUND[0]), abs(line[i + 1] - BACKGROUND[1]),
                   abs(line[i + 2] - BACKGROUND[2])) > 12:
                differing += 1
    return differing / float(w * h)


def black_fraction(pixels, region):
    """The share of the region's pixels that are black (the code's own
    colour, 0x202020, is not)."""
    x, y, w, h = region
    black = 0
    for row in range(y, y + h):
        start = (row * WIDTH + x) * 3
        line = pixels[start:start + w * 3]
        black += sum(1 for i in range(0, len(line), 3) if max(line[i], line[i + 1], line[i + 2]) < 12)
    return black / float(w * h)


def write_png(path, pixels):
    raw = b"".join(b"\x00" + pixels[row * WIDTH * 3:(row + 1) * WIDTH * 3] for row in range(HEIGHT))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def case_pages(tour, win):
    shots = {}
    for index, (_, name, settle, regions) in enumerate(PAGES):
        # The tour starts on the title page; the others open by their keys.
        if index:
            open_page(tour, index)
        time.sleep(settle)
        pixels = capture(win)
        if SHOTS:
            write_png(os.path.join(SHOTS, "tour-%02d-%s.png" % (index, name)), pixels)
        for region in regions:
            fraction = drawn_fraction(pixels, region)
            if fraction < 0.1:
                fail("page %s: only %.0f %% of the region %r is drawn" % (name, fraction * 100, region))
        if name == "textinput":
            # Dark code on the editor's light background, without a black
            # halo around every glyph: next to no pixel there is black.
            halo = black_fraction(pixels, (16, 214, 760, 300))
            if halo > 0.005:
                fail("page textinput: %.1f %% of the code area is black, the glyphs' halo" % (halo * 100))
        # Below the tab row and the caption: what the page itself drew.
        shots[name] = zlib.crc32(pixels[56 * WIDTH * 3:])
    same = [(a, b) for a in shots for b in shots if a < b and shots[a] == shots[b]]
    if same:
        fail("pages that look the same: %r" % same)


def walk_rounds(tour, count):
    """count rounds of every page with Page Down, from the title page back
    to it; the resident memory after each."""
    rss = {}
    for round_number in range(1, count + 1):
        for step in range(len(PAGES)):
            xdo("key", "Next")
            index = (step + 1) % len(PAGES)
            tour.wait_line(lambda line, i=index: line == "tour: page %d %s" % (i, PAGES[i][1]))
        rss[round_number] = tour.rss_kb()
    # The pages let go of their objects at the next frames' dispose.
    time.sleep(1)
    return rss


def case_rounds(tour, win):
    # A first round gives each page the time to load everything it shows;
    # quick rounds more, five at a time, let what is still loading arrive
    # (on a busy machine a load can outlast a visit) until two counts agree.
    # Then the caches and pools are full: that is the baseline.
    for index in list(range(1, len(PAGES))) + [0]:
        open_page(tour, index)
        time.sleep(PAGES[index][2])
    before = None
    for _ in range(4):
        walk_rounds(tour, 5)
        settled, before = before, counts(tour)
        if settled == before:
            break
    rss = walk_rounds(tour, ROUNDS)
    after = counts(tour)
    if not before or after != before:
        changed = {k: (before.get(k), after.get(k)) for k in set(before) | set(after) if before.get(k) != after.get(k)}
        fail("counts after %d rounds differ from before them: %r" % (ROUNDS, changed))
    middle, last = rss[ROUNDS // 2], rss[ROUNDS]
    sys.stdout.write("resident memory after round 1: %d kB, round %d: %d kB, round %d: %d kB\n" %
                     (rss[1], ROUNDS // 2, middle, ROUNDS, last))
    if last > middle * 1.05:
        fail("resident memory grew from %d kB to %d kB over the last %d rounds" % (middle, last, ROUNDS // 2))


def click_tab(tour, win, index):
    """Opens a page with a click on its tab (the tabs share the width of the
    window). The tab learns that the pointer is over it at a frame after the
    move, and the move before a click may be the one that acquires the
    mouse: a click that opened nothing is made again."""
    x = int((index + 0.5) * WIDTH / len(PAGES))
    for attempt in range(3):
        xdo("mousemove", "--window", win, x + attempt, 12)
        time.sleep(0.3)
        xdo("click", 1)
        opened, _ = tour.wait_line(lambda line, i=index: line == "tour: page %d %s" % (i, PAGES[i][1]), timeout=5,
                                   required=False)
        if opened:
            return
    fail("a click on the tab of page %s did not open it" % PAGES[index][1])


def case_clicks(tour, win):
    # The tabs take the mouse: each opens its page.
    for index in list(range(1, len(PAGES))) + [0]:
        click_tab(tour, win, index)
    # The cut-scene page left after its scene played out lets go of its
    # caption bars as when it is left during the scene.
    story = [i for i, page in enumerate(PAGES) if page[1] == "story"][0]
    seen = []
    for _ in range(2):
        click_tab(tour, win, story)
        tour.wait_line(lambda line: line == "cut-scene: played out")
        click_tab(tour, win, 0)
        time.sleep(1)
        seen.append(counts(tour))
    if seen[0] != seen[1]:
        changed = {k: (seen[0].get(k), seen[1].get(k)) for k in set(seen[0]) | set(seen[1])
                   if seen[0].get(k) != seen[1].get(k)}
        fail("a visit to the cut-scene page left objects behind: %r" % changed)


def case_pool(tour, win):
    # Pooled tweens are never deleted: the pool is as big as the most that
    # ran at once. The display page runs four chains of them, the title one;
    # the cut-scene page slides its caption bars with two more while its
    # scene plays, and out again when it is left. Once every page was seen
    # for a while, the pool is full: the cut-scene page left during its
    # scene straight for the display page must not grow it (its bars'
    # slides, stopped with the page, are back in the pool for the chains).
    display = [i for i, page in enumerate(PAGES) if page[1] == "display"][0]
    story = [i for i, page in enumerate(PAGES) if page[1] == "story"][0]

    def visit(index, seconds):
        open_page(tour, index)
        time.sleep(seconds)

    # A chain of the display page takes its next tween before it gives
    # back the finished one: a run ends 1.6 s after the page opens.
    for index, seconds in ((display, 2.5), (0, 0.5), (story, 2.0), (0, 0.5), (display, 2.5), (0, 0.5)):
        visit(index, seconds)
    before = counts(tour)
    for _ in range(3):
        visit(story, 2.0)
        visit(display, 2.5)
        visit(0, 0.5)
    after = counts(tour)
    if after.get("QXAnimatable") != before.get("QXAnimatable"):
        fail("the tween pool grew from %r to %r animatables when the cut-scene page was left for the display page" %
             (before.get("QXAnimatable"), after.get("QXAnimatable")))


def same_share(first, second):
    """The share of the pixels below the tab row that are the same in both."""
    start = 56 * WIDTH * 3
    same = sum(1 for i in range(start, len(first), 3) if first[i:i + 3] == second[i:i + 3])
    return same / float((len(first) - start) // 3)


def case_restore(tour, win):
    # The widgets page (plates behind every widget) and the text input page
    # (plates behind its fields, the code area's light background): both
    # drawn with the kit's render textures, made and drawn once per visit.
    for index in (2, 3):
        open_page(tour, index)
        time.sleep(PAGES[index][2])
        before = capture(win)
        xdo("windowminimize", "--sync", win)
        time.sleep(0.5)
        xdo("windowactivate", "--sync", win)
        # The frames need a moment to come back: the picture is read until
        # it matches, for a while. What moves on its own (the caret, the
        # widgets page's progress bar) stays within 3 % of the picture; the
        # shapes lost with their render textures were a third of it and more.
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            time.sleep(1.0)
            after = capture(win)
            share = same_share(before, after)
            if share > 0.97:
                break
            if time.monotonic() > deadline:
                if SHOTS:
                    write_png(os.path.join(SHOTS, "restore-%s-before.png" % PAGES[index][1]), before)
                    write_png(os.path.join(SHOTS, "restore-%s-after.png" % PAGES[index][1]), after)
                fail("page %s after a minimise and restore: only %.1f %% of the picture is as before" %
                     (PAGES[index][1], share * 100))
        for region in PAGES[index][3]:
            if drawn_fraction(after, region) < 0.1:
                fail("page %s after a restore: the region %r is not drawn" % (PAGES[index][1], region))


def main():
    manager = None
    if CASE == "restore":
        from window_manager import WindowManager
        manager = WindowManager()
    try:
        run()
    finally:
        if manager:
            manager.stop()


def run():
    tour = Tour()
    try:
        tour.wait_line(lambda line: line == "tour: page 0 title", timeout=120)
        win = window()
        wait_keyboard(tour)
        if CASE == "pages":
            case_pages(tour, win)
        elif CASE == "rounds":
            case_rounds(tour, win)
        elif CASE == "clicks":
            case_clicks(tour, win)
        elif CASE == "pool":
            case_pool(tour, win)
        elif CASE == "restore":
            case_restore(tour, win)
        else:
            fail("unknown case " + CASE)
    finally:
        tour.stop()


if __name__ == "__main__":
    main()
    print("PASS")
