#!/usr/bin/env python3
"""Finds path separators turned byte by byte anywhere but the one converter.

In the double-byte code pages a back slash (0x5C) can be the second byte of
a character, so "every back slash becomes a slash" cuts such names in two.
Every path the engine opens goes through Win32Shim_NativePath (the
platform's converter, handed to the core through NativePath), which steps
through whole characters. This check fails on any other place in the
engine's sources that swaps a back slash for a slash byte-wise: a replace
or gsub of "\\" by "/", or a byte tested for a back slash and set to a
slash in the same statement or the line after.

    check_separators.py ROOT      checks the tree under ROOT
    check_separators.py --self    checks that each shape is found
"""
import os
import re
import sys
import tempfile

# The converter itself.
ALLOWED = {os.path.join("shim", "win32", "src", "Io.cpp")}
# Sources that are not the engine's: tests write names of their own, and
# build folders hold generated code.
SKIPPED_DIRS = {"tests", "bench", ".git", "samples", "docs"}

BACKSLASH = r"""(?:'\\\\'|'\\x5[cC]'|\b92\b|"\\\\")"""
SLASH = r"""(?:'/'|'\\x2[fF]'|\b47\b|"/")"""
SHAPES = [
    # std::replace(p.begin(), p.end(), '\\', '/'), QXUtils-style replaces,
    # luaL_gsub(L, s, "\\", "/") and the like: the two next to each other.
    re.compile(BACKSLASH + r"\s*,\s*" + SLASH),
    # if (c == '\\') c = '/';  or  c = c == '\\' ? '/' : c;
    re.compile(r"==\s*" + BACKSLASH + r".{0,80}?(?:=|\?)\s*" + SLASH, re.S),
    # std::replace_if(..., [](char c) { return c == '\\'; }, '/')
    re.compile(r"replace_if\s*\(.{0,200}?" + BACKSLASH + r".{0,80}?" + SLASH, re.S),
]
COMMENT = re.compile(r"^\s*//")


def source_files(root):
    for directory, dirs, files in os.walk(root):
        rel = os.path.relpath(directory, root)
        top = rel.split(os.sep)[0]
        if top in SKIPPED_DIRS or top.startswith("build") or top.startswith("."):
            if rel != ".":
                dirs[:] = []
                continue
        for file in files:
            if file.endswith((".cpp", ".h", ".c", ".hpp", ".cc")):
                yield os.path.join(directory, file)


def faults_in(path, rel):
    with open(path, encoding="utf-8", errors="replace") as source:
        lines = source.read().split("\n")
    found = []
    for i, line in enumerate(lines):
        if COMMENT.match(line):
            continue
        # A statement may run on to the next line.
        window = line
        if i + 1 < len(lines) and not COMMENT.match(lines[i + 1]):
            window += "\n" + lines[i + 1]
        for shape in SHAPES:
            match = shape.search(window)
            if match and match.start() < len(line):
                found.append(f"{rel}:{i + 1}: back slashes turned into slashes byte by byte "
                             f"(use Win32Shim_NativePath, or NativePath in the core): {line.strip()}")
                break
    return found


def check(root):
    faults = []
    count = 0
    for path in source_files(root):
        rel = os.path.relpath(path, root)
        if rel in ALLOWED:
            continue
        count += 1
        faults.extend(faults_in(path, rel))
    for fault in faults:
        print(fault)
    print(f"{count} sources checked, {len(faults)} byte-wise separator replacements")
    return 1 if faults else 0


def self_check():
    bad = [
        "std::replace(p.begin(), p.end(), '\\\\', '/');",
        "name = luaL_gsub(L, name, \"\\\\\", \"/\");",
        "if (c == '\\\\') c = '/';",
        "if (path[i] == '\\\\')\n    path[i] = '/';",
        "out += c == '\\\\' ? '/' : c;",
        "std::replace_if(s.begin(), s.end(), [](char c) { return c == '\\\\'; }, '/');",
        "std::replace(p.begin(), p.end(), '\\x5c', '/');",
    ]
    good = [
        "const std::string p = Win32Shim_NativePath(path.c_str());",
        "// std::replace(p.begin(), p.end(), '\\\\', '/');",
        "return c == '/' || c == '\\\\';",
        "name = luaL_gsub(L, name, \".\", \"/\");",
        "case '\\\\':\n    *out++ = '\\\\';",
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        for n, text in enumerate(bad + good):
            folder = os.path.join(root, "engine")
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(folder, f"case{n}.cpp")
            with open(path, "w") as out:
                out.write("void f()\n{\n" + text + "\n}\n")
            found = faults_in(path, path)
            wanted = n < len(bad)
            if bool(found) != wanted:
                failures += 1
                print(f"{'missed' if wanted else 'wrongly found'}: {text!r}")
        # The tree walk reaches a nested engine folder and skips the converter.
        allowed = os.path.join(root, *ALLOWED.copy().pop().split(os.sep))
        os.makedirs(os.path.dirname(allowed), exist_ok=True)
        with open(allowed, "w") as out:
            out.write(bad[0] + "\n")
        for n in range(len(bad) + len(good)):
            os.remove(os.path.join(root, "engine", f"case{n}.cpp"))
        with open(os.path.join(root, "engine", "nested.cpp"), "w") as out:
            out.write(bad[0] + "\n")
        if check(root) != 1:
            failures += 1
            print("the tree walk missed a nested source")
        os.remove(os.path.join(root, "engine", "nested.cpp"))
        if check(root) != 0:
            failures += 1
            print("the converter itself was reported")
    print(f"{len(bad) + len(good)} shapes, {failures} wrong")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "--self":
        sys.exit(self_check())
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(check(sys.argv[1]))
