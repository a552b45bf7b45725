#!/usr/bin/env python3
"""The sweeps' harness can fail: a door that touches a freed engine object is
reported as a fault with the sanitizer's report and a reproducer that faults
again alone; a door that never returns is cut and reported; the doors after
both are still walked; script errors and refused deletes are not faults; a
skip (QX_SWEEP_SKIP or the file of known faults) keeps a run green and is
counted; a known-faults line that does not name its fault is refused; shards
walk every door once between them.

usage: test_harness.py QXSWEEP WORK-FOLDER
"""
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def run(host, work, name, extra, env_extra=None):
    report = os.path.join(work, name)
    shutil.rmtree(report, ignore_errors=True)
    env = dict(os.environ)
    env.update(env_extra or {})
    command = [sys.executable, os.path.join(HERE, "run_sweeps.py"), "--host", host, "--driver", "selftest",
               "--work", os.path.join(work, "world"), "--report", report] + extra
    proc = subprocess.run(command, capture_output=True, text=True, env=env)
    summary = None
    path = os.path.join(report, "summary.json")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            summary = json.load(f)
    return proc, summary


def main():
    host, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    # The fault and the hang, each found, the doors after them walked.
    proc, s = run(host, work, "faults", ["--stall", "15", "--confirm", "1", "--arg", "hang=1"])
    print(proc.stdout)
    check(proc.returncode == 1, "a run with faults exits 1 (got %d)" % proc.returncode)
    check(s is not None, "the summary is written")
    if s:
        faults = {f["id"]: f for f in s["fault_list"]}
        check(set(faults) == {"selftest/freed-touch", "selftest/hang"}, "the two faults, no more: %s" % list(faults))
        touch = faults.get("selftest/freed-touch", {})
        check("heap-use-after-free" in touch.get("signature", ""), "the fault's kind: %s" % touch.get("signature"))
        check(any("luaTouchFreed" in frame for frame in touch.get("frames", [])), "its first frames name the call")
        check(touch.get("step") == "2", "the step that faulted: %s" % touch.get("step"))
        check(touch.get("alone") == "same fault", "the reproducer faults alone: %s" % touch.get("alone"))
        repro = open(touch["repro"], encoding="utf-8").read() if touch.get("repro") else ""
        check("qxsweep.touchFreed()" in repro and "V.b = 2" not in repro, "the reproducer stops at the fault")
        hang = faults.get("selftest/hang", {})
        check(hang.get("report", "").startswith("hang"), "the hang is reported as one: %s" % hang.get("report"))
        check(s["doors_passed"] == 4, "the other doors passed, after the faults too: %d" % s["doors_passed"])
        check(s["calls"] > 0 and s["members_total"], "the figures are counted")
        check("doors walked" in proc.stdout and "members reached" in proc.stdout, "the figures are printed")

    # Skipped by the environment: green, and the skips counted.
    proc, s = run(host, work, "skipped", ["--stall", "15", "--confirm", "0", "--arg", "hang=1"],
                  {"QX_SWEEP_SKIP": "selftest/freed-touch,selftest/ha*"})
    check(proc.returncode == 0, "skipped faults keep the run green (got %d)" % proc.returncode)
    if s:
        check(s["faults"] == 0 and s["doors_skipped"] == 2, "two skipped, no fault: %s" % s)

    # Skipped by the file of known faults; a line without its fault refused.
    known = os.path.join(work, "known.txt")
    with open(known, "w", encoding="utf-8") as f:
        f.write("# a comment\nselftest/freed-touch\tfault: the harness's own freed object; repro: selftest.lua\n")
    proc, s = run(host, work, "known", ["--confirm", "0", "--known", known])
    check(proc.returncode == 0, "a known fault is skipped (got %d)" % proc.returncode)
    with open(known, "w", encoding="utf-8") as f:
        f.write("selftest/freed-touch\n")
    proc, s = run(host, work, "unnamed", ["--confirm", "0", "--known", known])
    check(proc.returncode != 0 and "fault:" in proc.stderr, "a skip that names no fault is refused")

    # Two shards walk every door once between them, each its own share.
    walked = {}
    for k in (1, 2):
        proc, s = run(host, work, "shard-%d" % k, ["--confirm", "0", "--shard", "%d/2" % k])
        check(s is not None and s["shard"] == "%d/2" % k and "shard %d/2" % k in proc.stdout,
              "shard %d/2 says so in its figures" % k)
        walked[k] = s
    if walked[1] and walked[2]:
        one, two = walked[1], walked[2]
        check((one["doors_walked"], one["doors_passed"], one["faults"]) == (3, 3, 0),
              "shard 1/2 walks doors 1, 3 and 5: %s" % one)
        check((two["doors_walked"], two["doors_passed"], [f["id"] for f in two["fault_list"]]) ==
              (2, 1, ["selftest/freed-touch"]), "shard 2/2 walks doors 2 and 4, the fault among them: %s" % two)
        check(one["doors_planned"] == two["doors_planned"] == 5, "both shards count the whole list")

    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
