#!/usr/bin/env python3
"""Runs one sweep to its end whatever faults it meets.

The host (qxsweep) walks the sweep's doors in one process. A door that
crashes it, or that a sanitizer or the checked containers stop, ends that
process: the runner reads the progress file to learn which door (or which
probe of the discovery) was running, at which step and in which call,
records the fault with the sanitizer's first frames and a reproducer (the
door's source up to that step), and starts the host again with that door
skipped. Doors already walked are skipped too, so every door is walked once.

Skips: the committed file of known faults (--known; each line a door id or
a family ending in *, a tab, then "fault: what it is; repro: file") and the
environment variable QX_SWEEP_SKIP (ids separated by commas). A skipped
door is counted, never run; --run-known runs them anyway to see which are
mended.

usage: run_sweeps.py --host QXSWEEP --driver NAME --work DIR --report DIR
                     [--form short|long] [--known FILE] [--run-known]
                     [--stall SECONDS] [--budget SECONDS] [--confirm N]
                     [--minimize] [--shard K/N] [--arg KEY=VALUE ...]
       run_sweeps.py --host QXSWEEP --work DIR --repro FILE   (one reproducer)
       run_sweeps.py --host QXSWEEP --work DIR --repro FILE --minimize
                     (a reproducer cut down to what its fault needs)

Prints the figures (doors walked, calls made, members reached out of all,
faults) and writes DIR/summary.json, DIR/faults.md and DIR/repro/*.lua.
With --shard K/N the run walks doors K, K+N, K+2N, ... of the sweep's list
(N runs at once, each with its own work and report folders, walk it all);
its figures say which shard they count.
Exits 1 when a fault was found that is not a known one, 2 when the host
could not run at all.
"""
import argparse
import fnmatch
import json
import os
import re
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The host's exit status when it asks to be started again (sweep_host.cpp).
RESTART_STATUS = 75
LUA = os.path.join(HERE, "lua")

REPORT_START = re.compile(
    r"(SWEEP FAULT: |ERROR: AddressSanitizer|ERROR: LeakSanitizer|AddressSanitizer:DEADLYSIGNAL|runtime error:|"
    r"\bError: attempt to|\bError: |terminate called|Assertion .* failed|stack overflow)")
FRAME = re.compile(r"^\s*#(\d+) 0x[0-9a-f]+ in (.+?) (\S+)$")
NOT_OURS = ("liblua", "libc.so", "libasan", "libubsan", "libstdc++", "__sanitizer", "__asan", "__ubsan",
            "__interceptor", "tolua_", "lua_", "luaD_", "luaV_", "abort", "raise", "__libc", "__GI_", "__gnu_debug",
            "__pthread", "pthread_kill", "/usr/include/", "nptl/")
# Frames between a script callback and what dispatched it.
PLUMBING = ("LuaScriptHandle::", "QXEventDispatcher::dispatch", "QXFunction", "luaCallWithTraceback")


def read_known(path):
    known = {}
    if not path or not os.path.exists(path):
        return known
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if "\t" not in line or "fault:" not in line:
                raise SystemExit("%s:%d: a door id, a tab, then \"fault: ...; repro: ...\"" % (path, number))
            door, note = line.split("\t", 1)
            known[door.strip()] = note.strip()
    return known


def matches(door, pattern):
    """A door id and a skip: "*" in the skip stands for any text."""
    return door == pattern or ("*" in pattern and fnmatch.fnmatchcase(door, pattern.replace("[", "[[]")))


def sanitizer_excerpt(log):
    """The report's first line and its first frames in the engine."""
    lines = log.splitlines()
    start = None
    for i, line in enumerate(lines):
        if REPORT_START.search(line):
            start = i
            break
    if start is None:
        return None, []
    # A signal's report names itself a few lines on.
    if "DEADLYSIGNAL" in lines[start]:
        for i in range(start + 1, min(start + 6, len(lines))):
            if "ERROR: AddressSanitizer" in lines[i]:
                start = i
                break
    head = lines[start].strip()
    # An address report names its kind on the next line too (READ of size 8).
    detail = [head]
    if start + 1 < len(lines) and not FRAME.match(lines[start + 1]) and lines[start + 1].strip():
        detail.append(lines[start + 1].strip())
    frames = []
    for line in lines[start + 1:]:
        m = FRAME.match(line)
        if m:
            where = m.group(2)
            if not any(word in where or word in m.group(3) for word in NOT_OURS):
                frames.append("%s %s" % (where, m.group(3)))
            if len(frames) >= 60:
                break
        elif frames and not line.strip():
            break
    return "\n".join(detail), frames


def function_of(frame):
    name = frame.split(" ")[0]
    return name.split("(")[0]


def signature(head, frames):
    """The fault's kind and where: its first engine frame, or for a fault
    in a binding called from a script callback, what ran the callback (so
    one engine fault reached through many members is one fault)."""
    kind = "fault"
    if head:
        m = re.search(r"AddressSanitizer: ([\w-]+)", head)
        kind = m.group(1) if m else ("runtime-error" if "runtime error" in head else
                                      "checked-container" if "Error:" in head else
                                      "hang" if head.startswith("hang") else
                                      "check" if head.startswith("SWEEP FAULT") else head.split()[0])
    if kind == "check":
        return "check: " + head[len("SWEEP FAULT: "):]
    if kind == "stack-overflow":
        # Where it ran out says little: the first function seen twice is
        # the loop.
        seen = set()
        for frame in frames:
            name = function_of(frame)
            if name in seen:
                return "%s recursing through %s" % (kind, name)
            seen.add(name)
    if not frames:
        return "%s in ?" % kind
    top = function_of(frames[0])
    if top.startswith("operator") and len(frames) > 1:
        top = "a lambda in " + function_of(frames[1])
    callback = next((i for i, f in enumerate(frames) if "LuaScriptHandle::" in f), None)
    in_binding = "api::" in top or "/bindings/" in frames[0] or callback == 0
    if callback is not None and in_binding:
        for frame in frames[callback:]:
            if not any(word in frame for word in PLUMBING):
                return "%s in a script callback from %s" % (kind, function_of(frame))
    return "%s in %s" % (kind, top)


class Progress:
    """What one run of the host wrote to its progress file."""

    def __init__(self, path):
        self.doors_started, self.doors_ended, self.skipped = [], set(), []
        self.reached, self.calls, self.probes = set(), 0, 0
        self.sources = {}
        self.current = None          # door id being walked
        self.current_part = None
        self.current_step = None
        self.probe = None            # probe id running
        self.last_call = None
        self.finished = False
        self.restart = None
        self.total = None
        self.figures = None
        self.plan = None
        self.discovered = []
        src = []
        if not os.path.exists(path):
            return
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                line = line.rstrip("\n")
                word, _, rest = line.partition(" ")
                if word == "call":
                    self.calls += 1
                    self.last_call = rest
                elif word == "reach":
                    self.reached.add(rest)
                elif word == "door":
                    self.current, self.current_step, self.last_call = rest, None, None
                    self.doors_started.append(rest)
                    src = []
                    self.sources[rest] = {"part": None, "steps": src}
                elif word == "part":
                    self.sources[self.current]["part"] = None if rest == "-" else rest
                elif word == "src":
                    number, _, text = rest.partition(" ")
                    src.append(text.replace("\\n", "\n"))
                elif word == "step":
                    self.current_step = rest
                elif word == "end":
                    self.doors_ended.add(rest)
                    self.current = None
                elif word == "skip":
                    self.skipped.append(rest)
                elif word == "probe":
                    self.probe = rest
                    self.probes += 1
                    self.last_call = None
                elif word == "probed":
                    self.probe = None
                elif word == "total":
                    self.total = int(rest)
                elif word == "plan":
                    self.plan = int(rest)
                elif word == "discovered":
                    self.discovered.append(rest)
                elif word == "figures":
                    self.figures = dict(kv.split("=") for kv in rest.split())
                elif word == "finished":
                    self.finished = True
                elif word == "restart":
                    self.restart = rest


def lua_quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def step_source(step):
    """A step as the progress file wrote it, back as Lua table source."""
    if step.startswith("{frames") or step.startswith("{wait"):
        return step
    if "\n" in step or "]]" in step:
        return lua_quote(step)
    return "[[" + step + "]]"


def door_table(door_id, part, steps):
    lines = ["{", "  id = %s," % lua_quote(door_id), "  part = %s," % (lua_quote(part) if part else "nil"),
             "  steps = {"]
    for step in steps:
        lines.append("    %s," % step_source(step))
    lines.append("  },")
    lines.append("}")
    return "\n".join(lines)


def reproducer(doors, note):
    """doors: [(id, part, steps)], run in that order in one process, the
    faulting door last."""
    lines = ["-- Sweep reproducer: %s" % doors[-1][0]]
    for n in note:
        lines.append("-- " + n)
    if len(doors) > 1:
        lines.append("-- The doors before the last leave what the last one meets; each builds its part afresh.")
    lines.append("-- Run it: tools/sweep.sh --repro THIS_FILE (builds each door's world part, then runs its steps).")
    lines.append("return " + ",\n".join(door_table(*d) for d in doors))
    return "\n".join(lines) + "\n"


def environment():
    env = dict(os.environ)
    asan = env.get("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0")
    # An abort (the checked containers, an assertion) prints its stack too.
    if "handle_abort" not in asan:
        asan += ":handle_abort=1"
    env["ASAN_OPTIONS"] = asan
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    env.setdefault("SDL_VIDEODRIVER", "offscreen")
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    return env


def run_host(host, work, driver, progress, log, args, stall, deadline):
    """Runs the host once; answers (exit code or None when cut, why cut)."""
    command = [host, "--work", work, "--driver", driver, "--progress", progress] + args
    with open(log, "wb") as out:
        proc = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                env=environment(), start_new_session=True)
        last_size, last_change = -1, time.time()
        while True:
            try:
                return proc.wait(timeout=1), None
            except subprocess.TimeoutExpired:
                pass
            size = os.path.getsize(progress) if os.path.exists(progress) else 0
            now = time.time()
            if size != last_size:
                last_size, last_change = size, now
            why = None
            if now - last_change > stall:
                why = "hang: no progress for %d s" % stall
            elif deadline and now > deadline:
                why = "the time budget ran out"
            if why:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                return None, why


class Runner:
    def __init__(self, opts):
        self.o = opts
        self.known = read_known(opts.known)
        self.env_skips = [s for s in os.environ.get("QX_SWEEP_SKIP", "").split(",") if s.strip()]
        self.done, self.faulted = set(), set()
        self.faults = []
        self.reached, self.calls, self.probes = set(), 0, 0
        self.started, self.skipped = set(), set()
        self.total = None
        self.attempts = 0
        self.fresh_starts = []
        self.discovered = []
        os.makedirs(os.path.join(opts.report, "repro"), exist_ok=True)
        # The doors a host of an earlier run made are not this run's.
        if os.path.exists(os.path.join(opts.report, "doors.lua")):
            os.remove(os.path.join(opts.report, "doors.lua"))
        os.makedirs(opts.work, exist_ok=True)

    def skip_patterns(self):
        patterns = list(self.env_skips)
        if not self.o.run_known:
            patterns += list(self.known)
        return patterns

    def write_skipfile(self):
        path = os.path.join(self.o.report, "skip.txt")
        with open(path, "w", encoding="utf-8") as f:
            for pattern in self.skip_patterns():
                f.write(pattern + "\n")
            for door in sorted(self.done | self.faulted):
                f.write(door + "\n")
        return path

    def known_note(self, door):
        for pattern, note in self.known.items():
            if matches(door, pattern):
                return pattern, note
        return None, None

    def record(self, p, log_path, rc, why):
        log = open(log_path, encoding="utf-8", errors="replace").read()
        head, frames = sanitizer_excerpt(log)
        if why:
            head = why
        if head is None:
            head = "the host ended with %s and no sanitizer report" % rc
        if p.probe:
            culprit, kind = p.probe, "probe"
            part, _, expr = p.probe[len("probe/"):].partition("/")
            steps = ["V.r = " + expr, "sweep.poke(V.r)", "{frames = 2}"]
        elif p.current:
            culprit, kind = p.current, "door"
            source = p.sources.get(p.current, {"part": None, "steps": []})
            part = source["part"]
            steps = source["steps"]
            step = p.current_step
            if step and step.isdigit() and int(step) >= 1:
                steps = steps[:int(step)]
        else:
            return None
        sig = signature(head, frames)
        number = len(self.faults) + 1
        pattern, known = self.known_note(culprit)
        notes = ["fault: " + head.replace("\n", " / ")]
        notes += ["  " + f for f in frames[:6]]
        notes.append("at step %s%s" % (p.current_step if kind == "door" else "-",
                                       ", in the call " + p.last_call if p.last_call else ""))
        repro_path = os.path.join(self.o.report, "repro", "%03d.lua" % number)
        with open(repro_path, "w", encoding="utf-8") as f:
            f.write(reproducer([(culprit, part, steps)], notes))
        # The doors this process walked before: what the fault may need.
        before = [(d, p.sources[d]["part"], p.sources[d]["steps"]) for d in p.doors_started if d != culprit]
        with open(os.path.join(self.o.report, "repro", "%03d.log" % number), "w", encoding="utf-8") as f:
            f.write(log[-200000:])
        fault = {"number": number, "id": culprit, "kind": kind, "part": part, "step": p.current_step,
                 "call": p.last_call, "report": head, "frames": frames, "signature": sig,
                 "repro": repro_path, "known": pattern, "known_note": known, "exit": rc, "notes": notes,
                 "before": before}
        self.faults.append(fault)
        return fault

    def run(self):
        driver = os.path.join(LUA, self.o.driver + ".lua")
        deadline = time.time() + self.o.budget if self.o.budget else None
        began = time.time()
        while True:
            self.attempts += 1
            if self.attempts > self.o.most_restarts:
                print("run_sweeps: stopped after %d restarts" % self.o.most_restarts)
                break
            progress = os.path.join(self.o.report, "progress-%03d.txt" % self.attempts)
            log = os.path.join(self.o.report, "host-%03d.log" % self.attempts)
            if os.path.exists(progress):
                os.remove(progress)
            args = ["form=" + self.o.form, "skipfile=" + self.write_skipfile(),
                    "doorsfile=" + os.path.join(self.o.report, "doors.lua")] + list(self.o.arg or [])
            if self.o.shard:
                args.append("shard=%d/%d" % self.o.shard)
            rc, why = run_host(self.o.host, self.o.work, driver, progress, log, args, self.o.stall, deadline)
            p = Progress(progress)
            self.done |= p.doors_ended
            self.started |= set(p.doors_started)
            self.skipped |= set(p.skipped)
            self.reached |= p.reached
            self.calls += p.calls
            self.probes += p.probes
            self.total = p.total or self.total
            self.plan = p.plan or getattr(self, "plan", None)
            if p.discovered:
                self.discovered = p.discovered
            if rc == 0 and p.finished:
                break
            if rc == RESTART_STATUS and p.restart:
                # The door ended and closed the stage: not a fault.
                self.fresh_starts.append(p.restart)
                continue
            if why == "the time budget ran out":
                print("run_sweeps: %s; doors left unwalked" % why)
                break
            fault = self.record(p, log, rc, why)
            if fault is None:
                excerpt = open(log, encoding="utf-8", errors="replace").read()[-3000:]
                print("run_sweeps: the host failed outside any door (exit %s):\n%s" % (rc, excerpt))
                self.host_failed = True
                break
            self.faulted.add(fault["id"])
            print("run_sweeps: fault %d in %s %s: %s" % (fault["number"], fault["kind"], fault["id"],
                                                          fault["signature"]))
            sys.stdout.flush()
        self.seconds = time.time() - began
        self.confirm()
        if self.o.isolate:
            self.isolate_all()
        if self.o.minimize:
            self.minimize_all()
        return self.summary()

    # --- reproducers ---------------------------------------------------------

    def run_repro(self, path, tag):
        progress = os.path.join(self.o.report, "repro", tag + ".progress")
        log = os.path.join(self.o.report, "repro", tag + ".run.log")
        if os.path.exists(progress):
            os.remove(progress)
        rc, why = run_host(self.o.host, self.o.work, os.path.join(LUA, "repro.lua"), progress, log,
                           ["repro=" + os.path.abspath(path)], self.o.stall, None)
        head, frames = sanitizer_excerpt(open(log, encoding="utf-8", errors="replace").read())
        faulted = why is not None or (rc != 0 and head is not None)
        return faulted, signature(why or head, frames)

    def confirm(self):
        """Runs each fault's reproducer alone: does it fault the same way?"""
        for fault in self.faults[:self.o.confirm]:
            faulted, sig = self.run_repro(fault["repro"], "%03d-confirm" % fault["number"])
            fault["alone"] = "same fault" if faulted and sig == fault["signature"] else (
                "another fault: " + sig if faulted else "no fault alone (needs the doors before it)")

    def minimize_all(self):
        """Cuts down the first reproducer of each distinct fault."""
        done = set()
        for fault in self.faults:
            if fault.get("alone") == "same fault" and fault["kind"] == "door" and fault["signature"] not in done:
                done.add(fault["signature"])
                self.minimize(fault)

    def isolate_all(self):
        """Finds, for the first fault of each kind that needs the doors
        before it, the fewest of them."""
        done = set()
        for fault in self.faults:
            if (fault.get("alone", "").startswith("no fault alone") and fault["before"] and
                    fault["signature"] not in done):
                done.add(fault["signature"])
                self.isolate(fault)

    def isolate(self, fault):
        """A fault that needs the doors before it: finds the fewest of them
        that still lead to it (delta debugging over whole doors) and writes
        them with the faulting door as its reproducer."""
        with open(fault["repro"], encoding="utf-8") as f:
            last = f.read().split("return ", 1)[1].strip()
        trials = [0]

        def faults_with(doors):
            trials[0] += 1
            path = fault["repro"][:-4] + "-isolate.lua"
            with open(path, "w", encoding="utf-8") as f:
                f.write("return " + ",\n".join([door_table(*d) for d in doors] + [last]) + "\n")
            faulted, sig = self.run_repro(path, "%03d-isolate" % fault["number"])
            return faulted and sig == fault["signature"]

        doors = list(fault["before"])
        # Most often the door just before is the one: tried first.
        if faults_with(doors[-1:]):
            doors = doors[-1:]
        elif not faults_with(doors):
            fault["alone"] += "; not reproduced with the doors before it either"
            return
        n = 2
        while len(doors) >= 1 and trials[0] < self.o.most_trials:
            size = max(1, len(doors) // n)
            chunks = [doors[i:i + size] for i in range(0, len(doors), size)]
            reduced = False
            for i in range(len(chunks)):
                rest = [d for k, c in enumerate(chunks) if k != i for d in c]
                if trials[0] >= self.o.most_trials:
                    break
                if faults_with(rest):
                    doors, n, reduced = rest, max(n - 1, 2), True
                    break
            if not reduced:
                if size == 1:
                    break
                n = min(len(doors), n * 2)
        fault["needs"] = [d[0] for d in doors]
        path = fault["repro"][:-4] + "-with-before.lua"
        with open(fault["repro"], encoding="utf-8") as f:
            head = f.read().split("return ", 1)[0]
        with open(path, "w", encoding="utf-8") as f:
            f.write(head.replace("-- Run it:", "-- Needs the doors before it: %s\n-- Run it:" %
                                 ", ".join(fault["needs"]), 1) + "return " +
                    ",\n".join([door_table(*d) for d in doors] + [last]) + "\n")
        fault["alone"] += "; with %s: same fault (%s)" % (", ".join(fault["needs"]) or "no door before", path)

    def minimize(self, fault):
        self.minimize_file(fault["repro"], fault["signature"], "%03d-trial" % fault["number"])
        fault["minimized"] = True

    def minimize_file(self, path, signature, tag):
        """Drops the steps the fault does not need, one at a time, last
        first, in every door of the reproducer (the faulting door keeps
        its world part, which its build needs)."""
        text = open(path, encoding="utf-8").read()
        # Each door's steps sit between "  steps = {" and "  },".
        pieces = re.split(r"(  steps = \{\n|\n  \},\n)", text)
        blocks = [i for i in range(len(pieces)) if i > 0 and pieces[i - 1] == "  steps = {\n"]
        steps = {i: pieces[i].split("\n") for i in blocks}

        def write(target):
            out = list(pieces)
            for i in blocks:
                out[i] = "\n".join(steps[i])
            with open(target, "w", encoding="utf-8") as f:
                f.write("".join(out))

        trials = 0
        for i in reversed(blocks):
            k = len(steps[i]) - 1
            while k >= 0 and trials < self.o.most_trials:
                kept = steps[i]
                steps[i] = kept[:k] + kept[k + 1:]
                write(path + ".trial")
                trials += 1
                faulted, sig = self.run_repro(path + ".trial", tag)
                if not (faulted and sig == signature):
                    steps[i] = kept
                k -= 1
        write(path)
        return trials

    # --- the figures ---------------------------------------------------------

    def summary(self):
        new = [f for f in self.faults if not f["known"]]
        groups = {}
        for f in self.faults:
            groups.setdefault(f["signature"], []).append(f)
        s = {
            "driver": self.o.driver, "form": self.o.form, "seconds": round(self.seconds, 1),
            "doors_walked": len(self.started), "doors_passed": len(self.done),
            "doors_skipped": len(self.skipped - self.done - self.faulted),
            "calls": self.calls, "probes": self.probes, "members_reached": len(self.reached),
            "members_total": self.total, "faults": len(self.faults), "distinct_faults": len(groups),
            "new_faults": len(new), "restarts": self.attempts - 1, "fresh_starts": len(self.fresh_starts),
            "discovered": self.discovered,
            "fault_list": [{k: v for k, v in f.items() if k != "before"} for f in self.faults],
            "host_failed": getattr(self, "host_failed", False),
            "shard": "%d/%d" % self.o.shard if self.o.shard else None, "doors_planned": getattr(self, "plan", None),
        }
        with open(os.path.join(self.o.report, "summary.json"), "w", encoding="utf-8") as f:
            json.dump(s, f, indent=1)
        with open(os.path.join(self.o.report, "reached.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(sorted(self.reached)) + "\n")
        self.write_faults(groups)
        shard = ""
        if self.o.shard:
            k, n = self.o.shard
            shard = ", shard %d/%d: doors %d, %d, %d, ... of %s" % (k, n, k, k + n, k + 2 * n, s["doors_planned"])
        print("sweep %s (%s form%s): %d doors walked (%d passed, %d skipped), %d calls, %d probes, "
              "%d of %s members reached, %d faults (%d distinct, %d not known), %d restarts "
              "(%d after a door closed the stage), %.0f s" % (
                  self.o.driver, self.o.form, shard, s["doors_walked"], s["doors_passed"], s["doors_skipped"],
                  s["calls"], s["probes"], s["members_reached"], s["members_total"], s["faults"],
                  s["distinct_faults"], s["new_faults"], s["restarts"], s["fresh_starts"], s["seconds"]))
        for f in self.faults:
            print("  fault %d%s: %s\n    %s\n    %s\n    reproducer: %s%s" % (
                f["number"], " (known: %s)" % f["known_note"] if f["known"] else "", f["id"], f["report"].split("\n")[0],
                "; ".join(f["frames"][:3]), f["repro"], "; alone: " + f["alone"] if f.get("alone") else ""))
        return s

    def write_faults(self, groups):
        lines = ["# Faults of the %s sweep (%s form%s)" % (self.o.driver, self.o.form, ", shard %d/%d" % self.o.shard
                                                        if self.o.shard else ""), ""]
        for sig, faults in groups.items():
            first = faults[0]
            lines.append("## %s" % sig)
            lines.append("")
            lines.append("- door: `%s` (%s, part %s, step %s, call %s)" % (first["id"], first["kind"], first["part"],
                                                                      first["step"], first["call"]))
            if len(faults) > 1:
                lines.append("- also reached by: " + ", ".join("`%s`" % f["id"] for f in faults[1:]))
            lines.append("- report: " + first["report"].replace("\n", " / "))
            for frame in first["frames"][:6]:
                lines.append("    - " + frame)
            lines.append("- reproducer: `%s`%s" % (first["repro"], " (%s)" % first["alone"] if first.get("alone") else ""))
            if first["known"]:
                lines.append("- known: " + first["known_note"])
            lines.append("")
        with open(os.path.join(self.o.report, "faults.md"), "w", encoding="utf-8") as f:
            f.write("\n".join(lines))


def shard_of(text):
    m = re.match(r"^(\d+)/(\d+)$", text)
    if not m or not 1 <= int(m.group(1)) <= int(m.group(2)):
        raise argparse.ArgumentTypeError("K/N with 1 <= K <= N, not %r" % text)
    return int(m.group(1)), int(m.group(2))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--host", required=True)
    ap.add_argument("--driver")
    ap.add_argument("--work", required=True)
    ap.add_argument("--report")
    ap.add_argument("--form", default="short", choices=["short", "long"])
    ap.add_argument("--known")
    ap.add_argument("--run-known", action="store_true")
    ap.add_argument("--stall", type=int, default=120)
    ap.add_argument("--budget", type=int, default=0)
    ap.add_argument("--confirm", type=int, default=3)
    ap.add_argument("--minimize", action="store_true")
    ap.add_argument("--isolate", action="store_true")
    ap.add_argument("--most-restarts", type=int, default=400)
    ap.add_argument("--most-trials", type=int, default=40)
    ap.add_argument("--arg", action="append")
    ap.add_argument("--shard", type=shard_of, help="K/N: walk doors K, K+N, K+2N, ... (1 <= K <= N)")
    ap.add_argument("--repro")
    opts = ap.parse_args()
    if opts.repro and opts.minimize:
        # One reproducer cut down to what its fault needs, in place.
        opts.report = opts.report or os.path.dirname(os.path.abspath(opts.repro))
        runner = Runner(opts)
        faulted, sig = runner.run_repro(opts.repro, "minimize")
        if not faulted:
            print("run_sweeps: %s does not fault" % opts.repro)
            return 1
        trials = runner.minimize_file(opts.repro, sig, "minimize")
        print("run_sweeps: %s cut down in %d runs (%s)" % (opts.repro, trials, sig))
        return 0
    if opts.repro:
        # One reproducer, its output on the console.
        command = [opts.host, "--work", opts.work, "--driver", os.path.join(LUA, "repro.lua"),
                   "repro=" + os.path.abspath(opts.repro)]
        return subprocess.call(command, env=environment())
    if not opts.driver or not opts.report:
        ap.error("--driver and --report are needed")
    summary = Runner(opts).run()
    if summary["host_failed"]:
        return 2
    return 1 if summary["new_faults"] else 0


if __name__ == "__main__":
    sys.exit(main())
