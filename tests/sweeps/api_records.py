#!/usr/bin/env python3
"""Writes the script API as a Lua table for the sweeps, from the same records
the API reference is made from: the binding declarations (bindings/*/*.pkg and
tools/apireference/handwritten.pkg) for the types, and qxapidump for what is
really registered. Only registered members are written, each with its
parameter and result types, overloads in declaration order.

usage: api_records.py DUMP-TOOL OUTPUT.lua
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools", "apireference"))
import api_reference as ref  # noqa: E402


def lua_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def lua_value(value):
    if value is None:
        return "nil"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, str):
        return lua_string(value)
    if isinstance(value, list):
        return "{" + ", ".join(lua_value(v) for v in value) + "}"
    if isinstance(value, dict):
        return "{" + ", ".join("%s = %s" % (k, lua_value(v)) for k, v in value.items()) + "}"
    raise TypeError(value)


def records(tool):
    classes, order = {}, []
    for path in ref.package_files():
        ref.parse_package(path, classes, order)
    ref.parse_package(os.path.join(ref.HERE, "handwritten.pkg"), classes, order)
    out = []
    for cls in ref.read_dump(tool):
        declared = classes.get(cls["path"].replace(".", "::"), {"members": []})
        functions, variables = [], []
        for m in declared["members"]:
            if m.kind == "variable":
                if m.name in cls["variables"]:
                    variables.append({"name": m.name, "type": ref.script_type(m.ret), "static": m.static,
                                      "writable": cls["variables"][m.name]})
                continue
            if m.kind == "destructor":
                name, static, ret, params = "delete", False, None, []
            elif m.kind == "constructor":
                name, static, ret, params = "new", True, cls["path"], m.params
            else:
                name, static, ret, params = m.name, m.static, ref.script_type(m.ret), m.params
            if name not in cls["functions"]:
                continue
            plist = []
            for p in params:
                if p.ctype == "lua_State":
                    continue
                plist.append({"name": p.name or "value", "type": ref.script_type(p),
                              "optional": p.default is not None})
            results = [ret] if ret else []
            results += [ref.script_type(p) for p in params if ref.echoes(p)]
            functions.append({"name": name, "static": static, "results": results, "params": plist})
        out.append({"path": cls["path"], "base": cls["base"], "area": cls["area"],
                    "constants": [{"name": n, "value": float(v)} for n, v in cls["constants"]],
                    "variables": variables, "functions": functions})
    return out


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        data = records(argv[1])
    except ref.Failure as failure:
        sys.stderr.write("api_records: %s\n" % failure)
        return 1
    lines = ["-- Written by tests/sweeps/api_records.py from the binding declarations; do not edit.", "return {"]
    for cls in data:
        lines.append("  " + lua_value(cls) + ",")
    lines.append("}")
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
