#!/usr/bin/env python3
"""Writes the script API reference, docs/API.md, from the binding declarations.

The types come from the .pkg files under bindings/ (and, for the members
written by hand in C++, from handwritten.pkg beside this script); what is
really registered (every class, its base, the values of its constants, the
names of its members) comes from qxapidump, run on the engine's libraries.
The two must agree: a registered member that no declaration describes, or a
declared one that is not registered, stops the generator with its name, so
the reference cannot silently miss part of the API. Each class's one-line
description is in classes.txt; each tour page (samples/scripts) names the
classes it shows.

usage: api_reference.py DUMP-TOOL OUTPUT          write the reference
       api_reference.py DUMP-TOOL OUTPUT --check  fail when OUTPUT differs
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
AREAS = ["core", "render", "display", "platform", "model", "particles", "world", "ui"]
AREA_TITLES = {
    "core": "Core: objects, events, tweens, the scheduler, data and math",
    "render": "Render: textures, cameras, light and shadow",
    "display": "Display list: stage, layers and images",
    "platform": "Platform: input, sound, the socket, assets and services",
    "model": "Models and characters",
    "particles": "Particles and effects",
    "world": "World: shapes, maps, terrain, scenes and cut-scenes",
    "ui": "Text and widgets",
}

INTEGER_TYPES = {"int", "unsigned int", "unsigned", "short", "unsigned short", "long", "unsigned long", "char",
                 "unsigned char", "size_t", "int8_t", "uint8_t", "int16_t", "uint16_t", "int32_t", "uint32_t",
                 "int64_t", "uint64_t", "ScriptIndex"}
NUMBER_TYPES = {"float", "double", "lua_Number"}
STRING_TYPES = {"std::string", "string", "char*"}


class Failure(Exception):
    pass


# --- the declarations -------------------------------------------------------

class Param:
    def __init__(self, ctype, name, default, const, ptr):
        self.ctype, self.name, self.default, self.const, self.ptr = ctype, name, default, const, ptr


class Member:
    """One declaration in a class body: a variable, a function, a
    constructor or the destructor."""

    def __init__(self, kind, name, static=False, ret=None, params=(), readonly=False):
        self.kind, self.name, self.static, self.ret, self.params, self.readonly = (
            kind, name, static, ret, list(params), readonly)


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    lines = []
    for line in text.split("\n"):
        if line.lstrip().startswith("$"):
            continue
        lines.append(line.split("//", 1)[0])
    return "\n".join(lines)


def split_type(text):
    """'const QXPoint*' -> ('QXPoint', const, '*')."""
    text = " ".join(text.replace("*", " * ").replace("&", " & ").split())
    const = False
    words = []
    ptr = ""
    for word in text.split(" "):
        if word == "const":
            const = True
        elif word in ("*", "&"):
            ptr += word
        elif word:
            words.append(word)
    return " ".join(words), const, ptr


def parse_params(text, where):
    params = []
    text = text.strip()
    if text in ("", "void"):
        return params
    for part in split_commas(text):
        default = None
        if "=" in part:
            part, default = part.split("=", 1)
            default = default.strip()
        match = re.match(r"^(.*?)([A-Za-z_]\w*)\s*$", part.strip())
        if not match:
            raise Failure("%s: cannot read the parameter %r" % (where, part))
        ctype, const, ptr = split_type(match.group(1))
        if not ctype:
            # A parameter without a name: the whole text is its type.
            ctype, const, ptr = split_type(part)
            name = ""
        else:
            name = match.group(2)
        params.append(Param(ctype, name, default, const, ptr))
    return params


def split_commas(text):
    parts, depth, current = [], 0, ""
    for ch in text:
        if ch in "(<":
            depth += 1
        elif ch in ")>":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += ch
    parts.append(current)
    return parts


def parse_member(statement, cls, where):
    s = " ".join(statement.split())
    static = False
    if s.startswith("static "):
        static, s = True, s[len("static "):]
    s = s.replace("tolua_outside ", "")
    if "(" not in s:
        # A variable: [const] type name [@ script name]
        script_name = None
        if "@" in s:
            s, script_name = [part.strip() for part in s.split("@")]
        ctype, const, ptr = split_type(s.rsplit(" ", 1)[0])
        name = script_name or s.rsplit(" ", 1)[1]
        return Member("variable", name, static, ret=Param(ctype, name, None, const, ptr), readonly=const)
    head, rest = s.split("(", 1)
    params = parse_params(rest[:rest.rindex(")")], where)
    head = head.strip()
    if head == cls:
        return Member("constructor", "new", ret=Param(cls, "", None, False, "*"), params=params)
    if head == "~" + cls:
        return Member("destructor", "delete")
    if "@" in head:
        head, script_name = head.split("@")
        script_name = script_name.strip()
    else:
        script_name = None
    head = head.strip()
    match = re.match(r"^(.*?)([A-Za-z_]\w*)$", head)
    if not match:
        raise Failure("%s: cannot read %r" % (where, statement))
    ctype, const, ptr = split_type(match.group(1))
    name = script_name or match.group(2)
    return Member("function", name, static, ret=Param(ctype, "", None, const, ptr), params=params)


def parse_package(path, classes, order):
    """Adds the classes of one declaration file to classes, in file order."""
    text = strip_comments(open(path, encoding="utf-8").read())
    rel = os.path.relpath(path, ROOT)
    for match in re.finditer(r"\b(class|struct)\s+([\w:]+)\s*(?::\s*public\s+([\w:]+))?\s*\{", text):
        name = match.group(2)
        depth, at = 1, match.end()
        while depth:
            if text[at] == "{":
                depth += 1
            elif text[at] == "}":
                depth -= 1
            at += 1
        body = text[match.end():at - 1]
        if name not in classes:
            classes[name] = {"base": match.group(3), "members": [], "files": []}
            order.append(name)
        classes[name]["files"].append(rel)
        for statement in body.split(";"):
            statement = statement.strip()
            if statement.startswith("public:") or statement.startswith("private:"):
                statement = statement.split(":", 1)[1].strip()
            if statement:
                classes[name]["members"].append(parse_member(statement, name, rel))


def package_files():
    """The declaration files in the order the areas open them, then the
    declarations of the members written by hand."""
    files = []
    for area in AREAS:
        listing = open(os.path.join(ROOT, "bindings", area, "CMakeLists.txt"), encoding="utf-8").read()
        block = listing.split("PACKAGES", 1)[1]
        for name in re.findall(r"(\S+\.pkg)\b", block.split("SOURCES", 1)[0].split("LIBS", 1)[0]):
            files.append(os.path.join(ROOT, "bindings", area, name))
    return files


# --- what is registered -------------------------------------------------------

def read_dump(tool):
    result = subprocess.run([tool], capture_output=True, text=True,
                            env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
    if result.returncode != 0:
        raise Failure("%s failed: %s" % (tool, result.stderr.strip()))
    registered, current, area = [], None, None
    for line in result.stdout.split("\n"):
        words = line.split(" ")
        if words[0] == "area":
            area = words[1]
        elif words[0] == "class":
            current = {"path": words[1], "base": None if words[2] == "-" else words[2], "area": area,
                       "constants": [], "functions": set(), "variables": {}}
            registered.append(current)
        elif words[0] == "constant":
            current["constants"].append((words[1], words[2]))
        elif words[0] == "function":
            current["functions"].add(words[1])
        elif words[0] == "variable":
            current["variables"][words[1]] = words[2] == "rw"
        elif words[0] == "missing":
            raise Failure("class %s is in the class order but has no table" % current["path"])
    return registered


# --- writing ------------------------------------------------------------------

def script_type(param):
    t = param.ctype
    if t == "void" and not param.ptr:
        return None
    if t == "void":
        return "userdata"
    if t in ("bool",):
        return "boolean"
    # Before the integers: a char pointer is text, a plain char a number.
    if t in STRING_TYPES or (t == "char" and param.ptr):
        return "string"
    if t in INTEGER_TYPES:
        return "integer"
    if t in NUMBER_TYPES:
        return "number"
    if t == "LUA_FUNCTION":
        return "function"
    if t == "lua_Object":
        return "any"
    return t.replace("::", ".")


def echoes(param):
    """A plain value passed by reference (without a default) is handed back
    after the call's own result, as the function left it."""
    return (param.ptr == "&" and param.default is None and
            script_type(param) in ("boolean", "integer", "number", "string"))


def default_text(value):
    return {"NULL": "nil", "nullptr": "nil", "true": "true", "false": "false"}.get(value, value)


def signature(member):
    params = []
    for p in member.params:
        if p.ctype == "lua_State":
            continue
        text = "%s: %s" % (p.name or "value", script_type(p))
        if p.default is not None:
            text += " = " + default_text(p.default)
        params.append(text)
    results = []
    if member.ret is not None:
        r = script_type(member.ret)
        if r:
            results.append(r)
    results += [script_type(p) for p in member.params if echoes(p)]
    text = "%s(%s)" % (member.name, ", ".join(params))
    if results:
        text += " → " + ", ".join(results)
    return text


def anchor(name):
    return name.lower().replace(".", "").replace(":", "")


def class_link(name, known):
    return "[%s](#%s)" % (name, anchor(name)) if name in known else name


def read_summaries():
    summaries = {}
    for number, line in enumerate(open(os.path.join(HERE, "classes.txt"), encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        if "\t" not in line:
            raise Failure("classes.txt:%d: a class name, a tab, then its description" % number)
        name, text = line.split("\t", 1)
        summaries[name] = text.strip()
    return summaries


def read_tour():
    """The tour's pages in order, each with its title, key and classes."""
    folder = os.path.join(ROOT, "samples", "scripts")
    main = open(os.path.join(folder, "main.lua"), encoding="utf-8").read()
    listing = re.search(r"local PAGES = \{(.*?)\}", main, re.S)
    if not listing:
        raise Failure("samples/scripts/main.lua has no PAGES list")
    pages = []
    for key, name in enumerate(re.findall(r'"(\w+)"', listing.group(1))):
        text = open(os.path.join(folder, name + ".lua"), encoding="utf-8").read()
        title = re.search(r'title = "([^"]*)"', text)
        classes = re.search(r"classes = \{(.*?)\}", text, re.S)
        pages.append({"file": name + ".lua", "title": title.group(1) if title else name, "key": key,
                      "classes": re.findall(r'"([\w.]+)"', classes.group(1)) if classes else []})
    return pages


def build(tool):
    classes, order = {}, []
    for path in package_files():
        parse_package(path, classes, order)
    hand = os.path.join(HERE, "handwritten.pkg")
    parse_package(hand, classes, order)

    registered = read_dump(tool)
    summaries = read_summaries()
    problems = []
    known = {c["path"] for c in registered}
    for cls in registered:
        declared = classes.get(cls["path"].replace(".", "::"), {"members": [], "base": None})
        if declared["base"] and declared["base"] != cls["base"]:
            problems.append("%s: declared base %s, registered %s" % (cls["path"], declared["base"], cls["base"]))
        functions = set()
        variables = set()
        for m in declared["members"]:
            if m.kind == "constructor":
                functions |= {"new", "new_local", ".call"}
            elif m.kind == "destructor":
                functions.add("delete")
            elif m.kind == "function":
                functions.add(m.name)
            else:
                variables.add(m.name)
        for name in sorted(cls["functions"] - functions):
            problems.append("%s.%s is registered but not declared" % (cls["path"], name))
        for name in sorted(functions - cls["functions"]):
            problems.append("%s.%s is declared but not registered" % (cls["path"], name))
        for name in sorted(set(cls["variables"]) - variables):
            problems.append("%s.%s (variable) is registered but not declared" % (cls["path"], name))
        for name in sorted(variables - set(cls["variables"])):
            problems.append("%s.%s (variable) is declared but not registered" % (cls["path"], name))
        if cls["path"] not in summaries:
            problems.append("%s has no description in classes.txt" % cls["path"])
        cls["declared"] = declared
    for name in sorted(set(summaries) - known):
        problems.append("classes.txt describes %s, which is not registered" % name)
    pages = read_tour()
    for page in pages:
        for name in page["classes"]:
            if name not in known:
                problems.append("the tour page %s names %s, which is not registered" % (page["file"], name))
    if problems:
        raise Failure("the declarations and the registered API differ:\n  " + "\n  ".join(problems))

    shown_on = {}
    for page in pages:
        for name in page["classes"]:
            shown_on.setdefault(name, []).append(page)
    return write(registered, summaries, pages, shown_on, known)


def write(registered, summaries, pages, shown_on, known):
    out = []
    w = out.append
    w("# Script API reference")
    w("")
    w("Every class the scripts can reach, by area: its base, whether a script can")
    w("construct it, its constants with their values, its variables with their")
    w("types, and its functions with their parameter and result types, overloads")
    w("in the order they are tried. `tools/api-reference.sh` writes this file")
    w("from the binding declarations (`bindings/*/*.pkg`, and")
    w("`tools/apireference/handwritten.pkg` for the members written in C++); a")
    w("test fails when it differs from what the generator writes.")
    w("")
    w("Reading the signatures:")
    w("")
    w("- Functions called on the class table are shown on it, `QXStage:instance()`;")
    w("  the others are called on an object of the class, `image:setAlpha(0.5)`.")
    w("  Variables are fields of an object, `point.x`, or of the class,")
    w("  `QXVector3.Z_AXIS`.")
    w("- `integer` parameters take a number and keep its whole part, saturated to")
    w("  the type's range; `number` is a float. A class name accepts that class or")
    w("  any class derived from it, and `nil` where the default is `nil`.")
    w("- A parameter with a default may be left out, with every one after it.")
    w("- A text passed by reference (`setName(name)`) is handed back after the")
    w("  function's own result: that is the second `string` in some results.")
    w("- A constructible class has `new` (the object is the engine's: the display")
    w("  tree or `delete` frees it), `new_local` and the call form `Class(...)`")
    w("  (the script's collector frees it). `tolua.takeownership(value)` hands")
    w("  the collector a value `new` made, or an engine object the script could")
    w("  `delete`; anything else (services, statics, shared temporaries, records")
    w("  the engine passes, references) is refused with `false`.")
    w("- `delete`, `dispose` and collection follow one rule (`docs/OWNERSHIP.md`):")
    w("  the script's value reads as deleted at once; services, the stage and the")
    w("  shared layers refuse `delete` (\"engine-owned 'self' in function")
    w("  'delete'\"); an object the engine still counts on (a texture an image")
    w("  shows) stays alive until its holders let go; one the engine is inside (a")
    w("  listener deleting its own target) is freed once the engine has left it.")
    w("- A value answered by address inside another (a field such as")
    w("  `box.minimum`, a point of a `QXPointVector`, a plane of a frustum) is a")
    w("  reference: writing it changes the owner, it keeps the owner's value alive,")
    w("  and it reads as deleted (\"invalid 'self'\") once the owner is deleted or,")
    w("  for a vector's points, once the vector changes size; read it again then.")
    w("")
    w("%d classes." % len(registered))
    w("")
    w("## The tour's pages and their classes")
    w("")
    w("The sample game (`samples/`, `./tools/run.sh`) is a tour of the engine, one")
    w("page per area; each page's script is a small example of the classes it uses.")
    w("")
    w("| Key | Page | Script | Classes |")
    w("|---|---|---|---|")
    for page in pages:
        key = "Esc" if page["key"] == 0 else str(page["key"] % 10) if page["key"] <= 10 else "-"
        w("| %s | %s | `samples/scripts/%s` | %s |" % (key, page["title"], page["file"],
                                                    ", ".join(class_link(c, known) for c in page["classes"])))
    w("")
    w("## Contents")
    w("")
    for area in AREAS:
        names = [c["path"] for c in registered if c["area"] == area]
        w("- **%s**: %s" % (AREA_TITLES[area], ", ".join(class_link(n, known) for n in names)))
    w("")
    for area in AREAS:
        w("## %s" % AREA_TITLES[area])
        w("")
        for cls in [c for c in registered if c["area"] == area]:
            write_class(w, cls, summaries, shown_on, known)
    return "\n".join(out).rstrip("\n") + "\n"


def write_class(w, cls, summaries, shown_on, known):
    name = cls["path"]
    members = cls["declared"]["members"]
    w("### %s" % name)
    w("")
    w(summaries[name])
    w("")
    facts = ["Base: %s" % (class_link(cls["base"], known) if cls["base"] else "none")]
    constructors = [m for m in members if m.kind == "constructor"]
    if constructors:
        facts.append("constructible: `%s`" % "`, `".join(
            signature(m).replace(" → " + name.replace("::", "."), "") for m in constructors))
    else:
        facts.append("not constructible by scripts")
    if any(m.kind == "destructor" for m in members):
        facts.append("`delete()` frees it")
    if name in shown_on:
        titles = ["*%s*" % page["title"] for page in shown_on[name]]
        facts.append("shown on the tour's %s page%s" % (", ".join(titles[:-1]) + " and " + titles[-1]
                                                        if len(titles) > 1 else titles[0],
                                                        "s" if len(titles) > 1 else ""))
    w("; ".join(facts) + ".")
    w("")
    if cls["constants"]:
        w("| Constant | Value |")
        w("|---|---|")
        for cname, value in cls["constants"]:
            w("| `%s` | %s |" % (cname, value))
        w("")
    value = instance_name(name)
    variables = [m for m in members if m.kind == "variable"]
    if variables:
        w("| Variable | Type | Access |")
        w("|---|---|---|")
        for m in variables:
            access = "read/write" if cls["variables"].get(m.name) else "read only"
            w("| `%s.%s` | %s | %s |" % (name if m.static else value, m.name, script_type(m.ret), access))
        w("")
    functions = [m for m in members if m.kind == "function"]
    if functions:
        w("Functions:")
        w("")
        for m in functions:
            w("- `%s%s%s`" % (name if m.static else value, ":", signature(m)))
        w("")


def instance_name(name):
    """What the reference calls an object of the class: QXMouseEvent ->
    mouseEvent, QXXML -> xml, QXUIManager -> uiManager."""
    base = name.split(".")[-1]
    if base.startswith("QX"):
        base = base[2:]
    capitals = len(base) - len(base.lstrip("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
    if capitals > 1 and capitals < len(base):
        capitals -= 1
    return base[:capitals].lower() + base[capitals:]


def main(argv):
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] != "--check"):
        sys.stderr.write(__doc__)
        return 2
    tool, output = argv[1], argv[2]
    try:
        text = build(tool)
    except Failure as failure:
        sys.stderr.write("api_reference: %s\n" % failure)
        return 1
    if len(argv) == 4:
        try:
            current = open(output, encoding="utf-8").read()
        except OSError:
            current = None
        if current != text:
            sys.stderr.write("api_reference: %s is stale: run tools/api-reference.sh and commit the result\n" % output)
            if current is not None:
                import difflib
                sys.stderr.writelines(list(difflib.unified_diff(current.splitlines(True), text.splitlines(True),
                                                                output, "generated"))[:60])
            return 1
        return 0
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
