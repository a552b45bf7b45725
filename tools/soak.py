#!/usr/bin/env python3
"""A long run of the sample game's tour on a real X server (run under
xvfb-run; tools/soak.sh builds and starts it).

usage: soak.py ENGINE GAME WORK CLOSE-WINDOW-TOOL [MINUTES] [SEED]

GAME is a folder to copy into WORK and run (the samples with their models).
One round through every page first, each page used for a few seconds as
the run uses it, lets the pages fill the caches and pools: resident memory
and the F9 counts after it are the baseline. Then, for
MINUTES (30 unless given), a page change every 2 to 5 s (the server page
often, so that the link carries its echo, monster and database packets),
and between changes random clicks inside the window and random keys.
Resident memory is printed each minute, every error line the engine prints
or logs is collected. At the end the tour returns to the title, the counts
are compared with the baseline (after a last round through every page:
the asset queue lets go of what stayed unused for three minutes) and the window is closed as a window
manager's close button does; the game must end with 0.

Keys never sent: "b" (on the input page it opens the browser pop-up, whose
web process starts in tens of seconds and takes the focus from the game,
so that later keys would go to the pop-up), and every key that is not a
letter, an arrow or space (the function keys include F9, whose counts are
only read at the start and the end, and the modifiers would be left held if
a key were lost). Page keys are sent only as page changes.
"""
import os
import queue
import random
import re
import shutil
import subprocess
import sys
import threading
import time

ENGINE, GAME, WORK, CLOSE_TOOL = sys.argv[1:5]
MINUTES = float(sys.argv[5]) if len(sys.argv) > 5 else 30.0
SEED = int(sys.argv[6]) if len(sys.argv) > 6 else int(time.time())
WIDTH, HEIGHT = 800, 600
STEP_TIMEOUT = 30
# A frame or two on an idle machine; with six builds sharing the cores a
# page that loads models can take seconds.
PAGE_TIMEOUT = 15
EXIT_TIMEOUT = 60
# Resident memory may move this much between the minutes after the first
# round (allocator slack, the textures of whichever page is shown).
RSS_SPREAD_KB = 10 * 1024

# The pages in key order (main.lua): the key that opens each, its name and
# how long its first visit waits for what it loads.
PAGES = [("Escape", "title", 1.0), ("1", "display", 1.5), ("2", "widgets", 1.0), ("3", "textinput", 1.0),
         ("4", "input", 1.0), ("5", "sound", 3.0), ("6", "models", 4.0), ("7", "particles", 4.0),
         ("8", "world", 4.0), ("9", "maps", 1.0), ("0", "story", 3.0), ("minus", "server", 3.0)]
SERVER = len(PAGES) - 1
TAB_WIDTH = WIDTH / len(PAGES)
KEYS = [c for c in "acdefghijklmnopqrstuvwxyz"] + ["Up", "Down", "Left", "Right", "space"]
# Clicks the first round makes (x, y, clicks): the first text input takes
# the focus and shows the caret; a double click on a word of the editor's
# first line selects it, and the first selection's highlight (an image the
# text inputs share and keep, one per selected line) is made.
FIRST_USES = {"textinput": [(200, 100, 1), (90, 222, 2)]}
# How long the first round uses each page: the sound page's chimes overlap
# only once the ball has hit a few walls.
USE_SECONDS = {"sound": 10}
# /proc/PID/smaps: a mapping's first line (start-end perms offset dev inode
# name), and glibc's alignment of a thread arena's heap.
MAPPING_LINE = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$")
ARENA_ALIGN = 64 << 20
PAGE_LINE = re.compile(r"^tour: page (\d+) (\w+)$")
# What the engine, the script host, the server and the libraries print when
# something went wrong.
ERROR_LINE = re.compile(r"error|fail|warn|abort|assert|exception|traceback|segmentation|sanitizer|panic|"
                        r"not found|cannot|can't|unable|invalid|denied|overflow|leak", re.IGNORECASE)


def log(text):
    sys.stdout.write("%s soak: %s\n" % (time.strftime("%H:%M:%S"), text))
    sys.stdout.flush()


class Game:
    """The engine on a copy of the game, its two output streams read line by
    line; every line is checked for errors and for page changes."""

    def __init__(self):
        shutil.rmtree(WORK, ignore_errors=True)
        shutil.copytree(GAME, WORK, symlinks=True)
        env = dict(os.environ, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
        env.pop("QX_EXIT_AFTER_FRAMES", None)
        # The game prints with the C library, which holds a pipe's output
        # back in blocks: stdbuf hands it over line by line.
        self.proc = subprocess.Popen(["stdbuf", "-oL", "-eL", ENGINE, "scripts/main.lua"], cwd=WORK, env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True, errors="replace", bufsize=1)
        self.lines = queue.Queue()
        self.readers = [threading.Thread(target=self._read, args=(stream, name), daemon=True)
                        for stream, name in ((self.proc.stdout, "out"), (self.proc.stderr, "err"))]
        for reader in self.readers:
            reader.start()
        self.open_streams = 2
        self.errors = []
        self.page = None
        self.printed = 0
        self.started = time.monotonic()
        # Every line and every action, for reading a failure afterwards.
        self.trace_file = open(WORK.rstrip("/") + "-trace.log", "w")

    def _read(self, stream, name):
        for line in stream:
            self.lines.put((name, line.rstrip("\n")))
        self.lines.put((name, None))

    def pump(self, until, match=None):
        """Takes the engine's lines until the time until (a monotonic clock
        value) or, with match, the first line it accepts (returned)."""
        while True:
            left = until - time.monotonic()
            if left <= 0:
                return None
            try:
                stream, line = self.lines.get(timeout=min(left, 0.2))
            except queue.Empty:
                if self.open_streams == 0:
                    time.sleep(min(left, 0.2))
                continue
            if line is None:
                self.open_streams -= 1
                continue
            self.printed += 1
            self.trace("std%s: %s" % (stream, line))
            if ERROR_LINE.search(line):
                stamp = "%.0f s" % (time.monotonic() - self.started)
                self.errors.append("%s (std%s, %s, page %s)" % (line, stream, stamp, self.page))
                log("error line: " + line)
            found = PAGE_LINE.match(line)
            if found:
                self.page = int(found.group(1))
            if match and match(line):
                return line

    def trace(self, text):
        self.trace_file.write("%8.2f %s\n" % (time.monotonic() - self.started, text))
        self.trace_file.flush()

    def wait_line(self, match, timeout=STEP_TIMEOUT):
        return self.pump(time.monotonic() + timeout, match)

    def alive(self):
        return self.proc.poll() is None

    def rss_kb(self):
        try:
            with open("/proc/%d/status" % self.proc.pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def mappings(self):
        """The process's mappings from /proc/PID/smaps: start address ->
        (kind, size kB, resident kB, name). Kinds: "heap" (the main
        allocator arena), "arena" (a worker thread's allocator arena: glibc
        places them 64 MB aligned), "anon" (other anonymous memory: large
        blocks, thread stacks, the rasteriser's code and bins), "shm"
        (shared memory: the frames handed to the X server), "file"
        (libraries and mapped files) and "other" ([stack], [vdso] ...)."""
        found = {}
        current = None
        try:
            with open("/proc/%d/smaps" % self.proc.pid) as f:
                for line in f:
                    head = MAPPING_LINE.match(line)
                    if head:
                        start, end, name = int(head.group(1), 16), int(head.group(2), 16), head.group(4).strip()
                        if name == "[heap]":
                            kind = "heap"
                        elif name.startswith(("/memfd:", "/dev/shm/", "/SYSV")):
                            kind = "shm"
                        elif name.startswith("/"):
                            kind = "file"
                        elif name:
                            kind = "other"
                        elif start % ARENA_ALIGN == 0 and end - start <= ARENA_ALIGN and head.group(3) == "rw-p":
                            kind = "arena"
                        else:
                            kind = "anon"
                        current = [kind, (end - start) // 1024, 0, name]
                        found[start] = current
                    elif current is not None and line.startswith("Rss:"):
                        current[2] = int(line.split()[1])
        except OSError:
            pass
        return found

    def kill(self):
        if self.alive():
            self.proc.kill()
        self.proc.wait(timeout=10)


class Failed(Exception):
    pass


# The game's trace, once it runs: each xdotool command goes into it too.
trace = None


def xdo(*args, check=True):
    if trace:
        trace("xdotool " + " ".join(map(str, args)))
    try:
        result = subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True,
                                timeout=STEP_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failed("xdotool %s did not finish within %d s" % (" ".join(map(str, args)), STEP_TIMEOUT))
    if check and result.returncode != 0:
        raise Failed("xdotool %s failed: %s" % (" ".join(map(str, args)), result.stderr.strip()))
    return result.stdout.strip()


def find_window():
    """The tour's window, focused (without a window manager the focus is
    only what we set)."""
    window = xdo("search", "--sync", "--onlyvisible", "--name", "^QXEngine tour").split("\n")[0]
    xdo("windowfocus", "--sync", window)
    return window


def counts(game):
    """F9's output: the live objects by class and the asset tables. Keys
    typed before the keyboard is acquired are lost, so F9 is pressed again
    until it is answered."""
    for _ in range(10):
        xdo("key", "F9")
        if game.wait_line(lambda line: line == "tour: counts", timeout=3) is not None:
            break
    else:
        raise Failed("F9 was not answered")
    table = {}
    while True:
        line = game.wait_line(lambda line: True)
        if line is None:
            raise Failed("the counts did not end")
        if line == "tour: counts end":
            return table
        parts = line.split("\t")
        if len(parts) in (2, 3) and parts[-1].isdigit():
            table[parts[0]] = int(parts[-1])


def click(window, x, y, repeat=1):
    # No --sync: asked for the point the pointer is already on, xdotool's
    # sync waits about 15 s for a move that never comes. The widgets learn
    # that the pointer is over them at the next frames: the press waits for
    # them.
    xdo("mousemove", "--window", window, x, y)
    time.sleep(0.15)
    xdo("click", "--repeat", repeat, "--delay", 80, 1)


def open_page(game, window, index, how):
    """Opens a page by its key, Page Up / Down from the page shown, or its
    tab; a key that a focused text input took (it keeps the digits) is
    followed by a click on the tab. Returns whether the page came."""
    want = lambda line: line == "tour: page %d %s" % (index, PAGES[index][1])
    if index == game.page:
        return True
    if how == "step":
        # Page Down or Page Up when the page is next to the one shown.
        if game.page is not None and (game.page + 1) % len(PAGES) == index:
            xdo("key", "Next")
        elif game.page is not None and (game.page - 1) % len(PAGES) == index:
            xdo("key", "Prior")
        else:
            how = "key"
    if how == "key":
        xdo("key", PAGES[index][0])
    elif how != "step":
        how = "tab"
    if how != "tab" and game.wait_line(want, timeout=3) is not None:
        return True
    # The tab answers whoever has the keyboard; the focus is set again in
    # case something took it.
    xdo("windowfocus", window, check=False)
    for attempt in range(3):
        click(window, int(index * TAB_WIDTH + TAB_WIDTH / 2) + attempt, 12)
        if game.wait_line(want, timeout=PAGE_TIMEOUT / 3) is not None:
            return True
    return False


def act(game, window, rng, tally):
    """One random click inside the window (now and then a double click) or
    one random key, after a short pause."""
    game.pump(time.monotonic() + rng.uniform(0.15, 0.8))
    if rng.random() < 0.45:
        click(window, rng.randrange(WIDTH), rng.randrange(HEIGHT), 2 if rng.random() < 0.1 else 1)
        tally["clicks"] += 1
    else:
        xdo("key", rng.choice(KEYS))
        tally["keys"] += 1


def full_round(game, window, which, rng=None, tally=None):
    """Every page once by its key, each given the time to load what it
    shows, and back to the title. With rng, each page is then used for a
    while as the run uses it, so that what the engine makes once at its
    first use and keeps (the text caret, the selection highlight, the pool
    of playing sounds) is there before the counts are taken; clicks on the
    page's tabs or links that open another page are undone."""
    for index in list(range(1, len(PAGES))) + [0]:
        if not open_page(game, window, index, "key"):
            raise Failed("page %s did not open in the %s round" % (PAGES[index][1], which))
        game.pump(time.monotonic() + PAGES[index][2])
        if rng is None:
            continue
        for x, y, clicks in FIRST_USES.get(PAGES[index][1], []):
            click(window, x, y, clicks)
        end = time.monotonic() + USE_SECONDS.get(PAGES[index][1], 4)
        while time.monotonic() < end and game.alive():
            act(game, window, rng, tally)
            if game.page != index and not open_page(game, window, index, "tab"):
                raise Failed("page %s did not open again in the %s round" % (PAGES[index][1], which))
    # The pages let go of their objects at the next frames' dispose.
    game.pump(time.monotonic() + 1)


def close_through_window(game, window):
    result = subprocess.run([CLOSE_TOOL, window], capture_output=True, text=True, timeout=STEP_TIMEOUT)
    if result.returncode != 0:
        raise Failed("the close request failed: " + result.stderr.strip())
    end = time.monotonic() + EXIT_TIMEOUT
    while game.alive() and time.monotonic() < end:
        game.pump(time.monotonic() + 0.5)
    if game.alive():
        raise Failed("the game did not end within %d s of the close request" % EXIT_TIMEOUT)
    for reader in game.readers:
        reader.join(timeout=STEP_TIMEOUT)
    game.pump(time.monotonic() + 0.5)
    return game.proc.returncode


def logged_errors():
    """The server's log files: the error logs must stay empty, and no other
    line may read as an error."""
    found = []
    folder = os.path.join(WORK, "log")
    for root, _, files in os.walk(folder):
        for name in sorted(files):
            path = os.path.join(root, name)
            with open(path, errors="replace") as f:
                for line in f:
                    line = line.rstrip("\n")
                    if line and (name.startswith("error") or name.startswith("urgent") or ERROR_LINE.search(line)):
                        found.append("%s: %s" % (os.path.relpath(path, WORK), line))
    return found


def resident_by_kind(maps):
    totals = {}
    for kind, _, resident, _ in maps.values():
        totals[kind] = totals.get(kind, 0) + resident
    return totals


def format_kinds(totals):
    return ", ".join("%s %d" % (kind, totals.get(kind, 0)) for kind in ("heap", "arena", "anon", "shm", "file", "other"))


def growing_mappings(before, after, count=8):
    """The mappings whose resident memory grew most between two snapshots
    (a mapping that came or went counts from or to 0)."""
    rows = []
    for start in set(before) | set(after):
        old, new = before.get(start), after.get(start)
        grown = (new[2] if new else 0) - (old[2] if old else 0)
        kind, size, _, name = new or old
        rows.append((grown, start, kind, size, name))
    rows.sort(reverse=True)
    return [row for row in rows[:count] if row[0] > 0]


def describe_change(before, after):
    return {k: (before.get(k), after.get(k)) for k in sorted(set(before) | set(after)) if before.get(k) != after.get(k)}


def soak(game, window, rng, rss, faults, snapshots):
    """The random part: until the time is up, a page every 2 to 5 s, clicks
    and keys between. Returns the number of page changes made."""
    end = time.monotonic() + MINUTES * 60
    next_minute = time.monotonic() + 60
    minute = 0
    changes = unanswered = 0
    tally = {"clicks": 0, "keys": 0}
    while time.monotonic() < end:
        if not game.alive():
            return changes
        # The server page about one change in three, so the link is in use.
        index = SERVER if rng.random() < 0.3 else rng.randrange(len(PAGES))
        how = rng.choice(["key", "key", "step", "tab"])
        if how == "step" and game.page is not None:
            index = (game.page + rng.choice([1, -1])) % len(PAGES)
        if open_page(game, window, index, how):
            changes += 1
        elif game.alive():
            unanswered += 1
            faults.append("page %s did not open (%s)" % (PAGES[index][1], how))
        change_at = time.monotonic() + rng.uniform(2, 5)
        while time.monotonic() < change_at and game.alive():
            act(game, window, rng, tally)
            if time.monotonic() >= next_minute:
                minute += 1
                next_minute += 60
                value = game.rss_kb()
                if value is not None:
                    rss.append(("minute %d" % minute, value))
                    maps = game.mappings()
                    snapshots.append(("minute %d" % minute, maps))
                    log("minute %d: resident memory %d kB (%.1f MB; %s), page %s, %d page changes, %d clicks, "
                        "%d keys" % (minute, value, value / 1024.0, format_kinds(resident_by_kind(maps)), game.page,
                                     changes, tally["clicks"], tally["keys"]))
    log("%d page changes (%d unanswered), %d clicks, %d keys" % (changes, unanswered, tally["clicks"],
                                                                  tally["keys"]))
    return changes


def main():
    rng = random.Random(SEED)
    log("seed %d, %.1f minutes" % (SEED, MINUTES))
    faults = []
    rss = []
    # Where the resident memory lies (smaps) after the first round, each
    # minute and at the end.
    snapshots = []
    start_counts = baseline = final = None
    start_rss = last_rss = None
    code = None
    game = Game()
    global trace
    trace = game.trace
    try:
        if game.wait_line(lambda line: line == "tour: page 0 title", timeout=120) is None:
            raise Failed("the title page did not come")
        window = find_window()
        start_rss = game.rss_kb()
        start_counts = counts(game)
        log("start: resident memory %d kB, %d counts" % (start_rss, len(start_counts)))
        full_round(game, window, "first", rng, {"clicks": 0, "keys": 0})
        baseline = counts(game)
        base_rss = game.rss_kb()
        rss.append(("after the first round", base_rss))
        snapshots.append(("after the first round", game.mappings()))
        log("after the first round: resident memory %d kB (%.1f MB; %s)" %
            (base_rss, base_rss / 1024.0, format_kinds(resident_by_kind(snapshots[-1][1]))))
        soak(game, window, rng, rss, faults, snapshots)
        if not game.alive():
            raise Failed("the game ended during the run")
        # The asset queue lets go of textures, meshes and packs idle for
        # three minutes: a last round as the first one loads again what the
        # random pages have not used lately, and ends on the title, so the
        # caches hold what they held after the first round. What is still
        # on its way may take a moment to arrive and settle.
        full_round(game, window, "last")
        game.pump(time.monotonic() + 1)
        for _ in range(4):
            final = counts(game)
            if final == baseline:
                break
            game.pump(time.monotonic() + 3)
        last_rss = game.rss_kb()
        rss.append(("at the end", last_rss))
        snapshots.append(("at the end", game.mappings()))
        log("at the end: resident memory %d kB (%.1f MB; %s)" %
            (last_rss, last_rss / 1024.0, format_kinds(resident_by_kind(snapshots[-1][1]))))
        # Which mappings grew: from the first round to the end, and from the
        # second minute (past the early step) to the end.
        for first in (0, min(2, len(snapshots) - 1)):
            log("mappings grown from %s to the end (kB resident, kind, size kB, name):" % snapshots[first][0])
            for grown, start, kind, size, name in growing_mappings(snapshots[first][1], snapshots[-1][1]):
                log("  %+7d %012x %-5s %8d %s" % (grown, start, kind, size, name))
        code = close_through_window(game, window)
    except Failed as problem:
        faults.append(str(problem))
    finally:
        if game.alive():
            game.kill()
            if code is None:
                faults.append("the game was still running and was killed")
    if code is None and game.proc.returncode is not None and game.proc.returncode != -9:
        code = game.proc.returncode
    logs = logged_errors()
    for line in logs:
        log("logged error: " + line)

    # The verdict.
    reasons = list(faults)
    if game.errors or logs:
        reasons.append("%d error lines" % (len(game.errors) + len(logs)))
    if code is None or code != 0:
        reasons.append("exit code %s%s" % (code, " (signal %d)" % -code if code is not None and code < 0 else ""))
    spread = None
    if rss:
        values = [value for _, value in rss]
        spread = max(values) - min(values)
        log("resident memory: at the start %s kB, after the first round %d kB, last %d kB; after the first "
            "round max %d kB, min %d kB, spread %d kB" % (start_rss, rss[0][1], rss[-1][1], max(values),
                                                          min(values), spread))
        log("resident memory by minute (kB): " + ", ".join("%s %d" % entry for entry in rss))
        if spread > RSS_SPREAD_KB:
            reasons.append("resident memory moved %d kB after the first round (allowed %d kB)" %
                           (spread, RSS_SPREAD_KB))
    if baseline is not None and final is not None:
        changed = describe_change(baseline, final)
        log("counts: %d after the first round, %d at the end, changed: %r" % (len(baseline), len(final), changed))
        if changed:
            reasons.append("counts at the end differ from after the first round: %r" % changed)
        log("  %-36s %8s %8s %8s" % ("count", "start", "round 1", "end"))
        for name in sorted(set(baseline) | set(final) | set(start_counts or {})):
            log("  %-36s %8s %8s %8s" % (name, (start_counts or {}).get(name), baseline.get(name), final.get(name)))
    else:
        reasons.append("the counts were not compared")
    log("%d lines from the engine, %d error lines (%d of them logged), exit code %s" %
        (game.printed, len(game.errors) + len(logs), len(logs), code))
    for line in game.errors:
        log("  error line: " + line)
    if reasons:
        log("FAIL: " + "; ".join(reasons))
        return 1
    log("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
