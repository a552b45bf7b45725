#!/usr/bin/env python3
"""Every file the engine writes goes through the shared writer: no source
outside it opens a file for writing by itself. The few that do are named
here with the reason, and docs/FILES.md lists them the same way."""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
SOURCES = ["app", "assets", "audio", "bindings", "character", "core", "display", "effects", "link", "model",
           "particles", "platform", "render", "server", "shim", "tools", "ui", "world"]
PATTERN = re.compile(r'"wb\+?"|"ab\+?"|"w\+?"|"a\+?"|ofstream|O_CREAT|O_WRONLY|O_RDWR')
ALLOWED = {
    # The writer itself.
    "core/QXFileWriter.cpp",
    # Makes an empty lock file for a store's owner; writes no bytes.
    "core/QXStoreLock.cpp",
    # Append logs of the server, checked record by record by their owner.
    "server/core/LogFileSlot.cpp",
    "server/core/LogThread.cpp",
    # The document store's journal, an append log of whole records (made
    # and started over through the writer; appended through appendWhole).
    "server/db/DBJournal.cpp",
    # The emulated system call; the engine saves through its in-memory form.
    "shim/d3d9/src/gl/GLImageFiles.cpp",
    # Generates test fixtures at build time.
    "tools/modelfixtures/ModelFixtures.cpp",
}

found = []
for top in SOURCES:
    for path in sorted((ROOT / top).rglob("*")):
        if path.suffix not in (".cpp", ".h", ".c", ".cc"):
            continue
        rel = path.relative_to(ROOT).as_posix()
        if rel in ALLOWED:
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            code = line.split("//", 1)[0]
            if PATTERN.search(code):
                found.append(f"{rel}:{number}: {line.strip()}")
for line in found:
    print(line)
print(f"{len(found)} writers outside the shared writer")
sys.exit(1 if found else 0)
