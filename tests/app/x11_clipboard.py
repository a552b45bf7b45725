#!/usr/bin/env python3
"""Reads another program's clipboard through the engine on a real X server
(run under xvfb-run). The other program is x11_clipboard_owner, which holds
the CLIPBOARD selection and answers as each case asks: slowly, in parts,
with STRING only. The engine must read the text, converted to its code page,
and must leave the other program holding its clipboard.

usage: x11_clipboard.py ENGINE GAME WORK CASE CLOSE-WINDOW-TOOL OWNER-TOOL
"""
import os
import queue
import subprocess
import sys
import threading
import time

import x11_input
from x11_input import Engine, fail, main_window, xclip, xdo

OWNER_TOOL = sys.argv[6]

LARGE = "".join("line %06d of a long clipboard text\n" % i for i in range(9000)).encode("ascii")

# The engine waits this long for each answer (ms).
PATIENCE_MS = 5000

# name, the bytes the owner holds, how it offers them, its delay before each
# answer (ms), and the bytes the engine must read (its code page is GBK).
CASES = [
    # SDL gives up after one second and takes the clipboard over.
    ("slow owner", "slow owner text".encode("utf-8"), "utf8", 1500, b"slow owner text"),
    # An owner that never answers in time: no text, so the engine keeps the
    # text of its last read, and the owner keeps its clipboard.
    ("silent owner", b"never read", "utf8", PATIENCE_MS + 4000, b"slow owner text"),
    ("non-ASCII", "a\u4e2db".encode("utf-8"), "utf8", 0, b"a\xd6\xd0b"),
    ("STRING only", "caf\u00e9".encode("latin-1"), "string", 0, "caf\u00e9".encode("gbk")),
    ("over 256 KB, in parts", LARGE, "utf8", 0, LARGE),
]


def checksum(data):
    total = 0
    for byte in data:
        total = (total * 31 + byte) % 4294967296
    return total


def expected_line(data):
    head = "".join(chr(b) if b < 0x80 else "\\x%02X" % b for b in data[:24])
    return "CLIPBOARD %d %d %s" % (len(data), checksum(data), head)


class Owner:
    """x11_clipboard_owner, holding text; its lines are read as they come."""

    def __init__(self, name, text, mode, delay_ms):
        path = os.path.join(x11_input.WORK, "owned.txt")
        with open(path, "wb") as f:
            f.write(text)
        self.name = name
        self.proc = subprocess.Popen([OWNER_TOOL, path, str(delay_ms), mode], stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.wait_line("OWNED")

    def _read(self):
        x11_input.echo_lines(self.proc.stdout, "owner", self.lines)

    def wait_line(self, wanted):
        end = time.monotonic() + x11_input.STEP_TIMEOUT
        while time.monotonic() < end:
            try:
                line = self.lines.get(timeout=0.1)
            except queue.Empty:
                continue
            if line is None:
                fail("%s: the owner ended while waiting for %r" % (self.name, wanted))
            if line == wanted:
                return
        fail("%s: the owner did not print %r" % (self.name, wanted))

    def still_owns(self):
        return self.proc.poll() is None

    def stop(self):
        self.proc.kill()
        self.proc.wait(timeout=10)


def read_through_engine(engine):
    engine.mark()
    xdo("key", "v")
    return engine.wait_line(lambda line: line.startswith("CLIPBOARD "), timeout=x11_input.STEP_TIMEOUT)


def case_other_owners(engine):
    for name, text, mode, delay_ms, wanted in CASES:
        owner = Owner(name, text, mode, delay_ms)
        try:
            started = time.monotonic()
            line = read_through_engine(engine)
            print("%s: read in %.1f s" % (name, time.monotonic() - started))
            if line != expected_line(wanted):
                fail("%s: the engine read %r, not %r" % (name, line[:200], expected_line(wanted)))
            # Reading never takes the clipboard: the owner still holds it and
            # still serves its text.
            time.sleep(0.3)
            if not owner.still_owns():
                fail("%s: the owner lost the clipboard to the engine's read" % name)
            if mode == "utf8" and delay_ms < PATIENCE_MS and xclip("-o").encode("utf-8") != text:
                fail("%s: xclip no longer reads the owner's text" % name)
            if not owner.still_owns():
                fail("%s: the owner lost the clipboard" % name)
        finally:
            owner.stop()


def case_own_text(engine):
    # The engine's own text is served by SDL within the engine, which must
    # not wait on itself.
    engine.mark()
    xdo("key", "c")
    engine.wait_line("CLIPBOARD SET")
    started = time.monotonic()
    line = read_through_engine(engine)
    if line != expected_line(b"qx clip out"):
        fail("the engine read back %r" % line)
    if time.monotonic() - started > 4:
        fail("reading its own text took %.1f s" % (time.monotonic() - started))
    if xclip("-o") != "qx clip out":
        fail("xclip did not read the engine's text")


def main():
    engine = Engine()
    try:
        engine.wait_line("READY", timeout=60)
        main_window(echo=engine)
        case_other_owners(engine)
        case_own_text(engine)
        x11_input.quit_engine(engine)
    finally:
        engine.stop()


if __name__ == "__main__":
    main()
    print("PASS")
