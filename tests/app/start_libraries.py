#!/usr/bin/env python3
"""The engine starts without GTK, WebKit and what they bring: those are the
browser pop-up's, in a module loaded on the first page. Reads the shared
libraries the dynamic loader maps for the executable (ldd) and for the
module, so a link that pulls them back into the engine fails here.

Usage: start_libraries.py <qxengine> <pop-up module>
"""
import subprocess
import sys

BROWSER = ("libwebkit2gtk", "libjavascriptcoregtk", "libgtk-3", "libgdk-3", "libgst", "libsoup")


def libraries(path):
    out = subprocess.run(["ldd", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=True).stdout
    names = [line.split()[0].rsplit("/", 1)[-1] for line in out.splitlines() if line.strip()]
    if any("not found" in line for line in out.splitlines()):
        sys.exit("%s: a library is missing:\n%s" % (path, out))
    return names


def main():
    engine, module = sys.argv[1], sys.argv[2]
    started = libraries(engine)
    # The reading itself works: the engine's own window library is there.
    if not any(name.startswith("libSDL2") for name in started):
        sys.exit("ldd of %s does not list SDL2: %r" % (engine, started))
    pulled = [name for name in started if name.startswith(BROWSER)]
    if pulled:
        sys.exit("the engine loads the pop-up's libraries at start: %r" % pulled)
    # And the module does carry them, so the pop-up still has them.
    carried = libraries(module)
    for wanted in ("libwebkit2gtk", "libgtk-3"):
        if not any(name.startswith(wanted) for name in carried):
            sys.exit("the pop-up module does not link %s: %r" % (wanted, carried))
    print("the engine starts with %d shared libraries, none of the pop-up's" % len(started))


if __name__ == "__main__":
    main()
