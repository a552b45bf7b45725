#!/usr/bin/env python3
"""Checks that every library includes only headers of the libraries it links.

CMake writes one record per library (name, folder, direct links) at configure
time. A quoted include that reaches a header of another library must name a
library in the includer's link closure; anything else is an include from a
lower layer of a higher one (or a missing link), and the check fails.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main(records_path, root):
    libraries = {}
    with open(records_path) as records:
        for line in records:
            line = line.strip()
            if not line:
                continue
            name, folder, links = line.split("|")
            libraries[name] = (os.path.realpath(folder), [l for l in links.split(",") if l.startswith("qx_")])

    closure = {}

    def reach(name, seen):
        for link in libraries.get(name, ("", []))[1]:
            if link not in seen:
                seen.add(link)
                reach(link, seen)
        return seen

    for name in libraries:
        closure[name] = reach(name, set())

    folders = sorted(((folder, name) for name, (folder, _) in libraries.items()), key=lambda f: -len(f[0]))

    def owner(path):
        path = os.path.realpath(path)
        for folder, name in folders:
            if path == folder or path.startswith(folder + os.sep):
                return name
        return None

    include_roots = [root] + [os.path.join(root, "shim", s, "include") for s in os.listdir(os.path.join(root, "shim"))]
    faults = []
    for name, (folder, _) in sorted(libraries.items()):
        for directory, _, files in os.walk(folder):
            for file in files:
                if not file.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(directory, file)
                if owner(path) != name:
                    continue
                with open(path, encoding="utf-8", errors="replace") as source:
                    text = source.read()
                for included in INCLUDE.findall(text):
                    target = None
                    for base in [directory] + include_roots:
                        candidate = os.path.join(base, included)
                        if os.path.isfile(candidate):
                            target = candidate
                            break
                    if not target:
                        continue
                    other = owner(target)
                    if other and other != name and other not in closure[name]:
                        faults.append(f"{os.path.relpath(path, root)}: includes {included} of {other}, "
                                      f"which {name} does not link")
    for fault in faults:
        print(fault)
    print(f"{len(libraries)} libraries checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
