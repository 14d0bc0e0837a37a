#!/usr/bin/env python3
"""Where a CI build's time went, read from its build folder.

For each folder given: the phase times scripts/test.sh wrote (ci-times.txt,
wall and CPU), the compile and link time of each target from the ninja log
(the lines of the last build only; with parallel jobs these add up to more
than the build's wall time), the run time of each test program (the sum of
its tests, from CTest's JUnit file) and the ten slowest tests.
"""
import collections
import glob
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree


BATCH = re.compile(r" \(batch \d+ of \d+\)$")


def phase_times(build):
    times = {}
    try:
        with open(os.path.join(build, "ci-times.txt")) as f:
            for line in f:
                key, _, value = line.partition(" ")
                times[key] = int(value)
    except (OSError, ValueError):
        pass
    return times


def ninja_steps(build, offset):
    """(seconds, output) of each step the last build ran, once per step."""
    path = os.path.join(build, ".ninja_log")
    try:
        with open(path, "rb") as f:
            if os.path.getsize(path) >= offset:
                f.seek(offset)
            text = f.read().decode(errors="replace")
    except OSError:
        return []
    steps = {}
    for line in text.splitlines():
        fields = line.split("\t")
        if line.startswith("#") or len(fields) != 5:
            continue
        start, end, _, output, command = fields
        # A step with several outputs is logged once per output.
        steps.setdefault((start, end, command), ((int(end) - int(start)) / 1000.0, output))
    return list(steps.values())


def test_programs(build):
    """Test name -> the program that runs it (a script's own name for a
    script), from CTest's list of the folder's tests."""
    try:
        listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                                 capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return {}, {}, 0
    programs = {}
    paths = {}
    threaded = 0
    for test in json.loads(listing).get("tests", []):
        for prop in test.get("properties", []):
            if prop.get("name") == "LABELS" and "threads" in prop.get("value", []):
                threaded += 1
        command = test.get("command") or ["?"]
        # A batched program's tests run through the result reader and its
        # batches through the batch runner, the program last.
        if os.path.basename(command[0]) == "gtest_result.sh" and len(command) > 2:
            command = command[2:]
        elif any(os.path.basename(c) == "gtest_batch.py" for c in command):
            command = command[-1:]
        program = os.path.basename(command[0])
        if program.endswith(".sh") or program in ("bash", "sh", "env"):
            program = test["name"]
        programs[test["name"]] = program
        paths[os.path.relpath(command[0], build) if os.path.isabs(command[0]) else command[0]] = program
    return programs, paths, threaded


def batched_times(build):
    """Test name -> seconds in its batch (scripts/gtest_batch.py)."""
    times = {}
    for path in glob.glob(os.path.join(build, "**", "*_results", "times-*.tsv"), recursive=True):
        with open(path) as f:
            for line in f:
                fields = line.rstrip("\n").split("\t")
                if len(fields) == 3:
                    times[fields[0]] = float(fields[1])
    return times


def test_results(build):
    """(seconds, name, status) of each test; a batched test's seconds are its
    own in the batch, and the batches, whose time is their tests', are left
    out."""
    try:
        suite = ElementTree.parse(os.path.join(build, "ctest-results.xml")).getroot()
    except (OSError, ElementTree.ParseError):
        return [], []
    batched = batched_times(build)
    tests, batches = [], []
    for case in suite.iter("testcase"):
        name = case.get("name")
        result = (batched.get(name, float(case.get("time", "0"))), name, case.get("status", ""))
        (batches if BATCH.search(name) else tests).append(result)
    return tests, batches


def threads_only(build):
    """Whether the folder builds and runs only the tests that start threads."""
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            return any(line.startswith("ENGINE_TESTS_THREADS_ONLY:BOOL=ON") for line in f)
    except OSError:
        return False


def report(build):
    times = phase_times(build)
    print(f"== {build}")
    if not times:
        print("   no ci-times.txt: scripts/test.sh has not run here")
        return 0
    total = sum(times.get(k, 0) for k in ("configure", "build", "test"))
    print(f"   configure {times.get('configure', '?')} s, build {times.get('build', '?')} s, "
          f"tests {times.get('test', '?')} s: {total} s")
    if "build_cpu" in times:
        # CPU time is what a quiet machine would need; on N cores the wall
        # time is at least CPU/N.
        cpu = {k: times.get(k + "_cpu", 0) / 100.0 for k in ("configure", "build", "test")}
        print(f"   CPU (user + system): configure {cpu['configure']:.0f} s, build {cpu['build']:.0f} s, "
              f"tests {cpu['test']:.0f} s: {sum(cpu.values()):.0f} s")

    programs, program_paths, threaded = test_programs(build)
    compile_time = collections.Counter()
    link_time = collections.Counter()
    steps = ninja_steps(build, times.get("ninja_log_offset", 0))
    for seconds, output in steps:
        match = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
        if match:
            compile_time[match.group(1)] += seconds
        else:
            link_time[program_paths.get(output, output)] += seconds

    results, batches = test_results(build)
    run_time = collections.Counter()
    run_count = collections.Counter()
    for seconds, name, _ in results:
        program = programs.get(name, "?")
        run_time[program] += seconds
        run_count[program] += 1
    if batches:
        # A batched program's run time is its batches' (their processes'
        # start, the tests and what the tests share).
        for program in {programs.get(name, "?") for _, name, _ in batches}:
            run_time[program] = 0
        for seconds, name, _ in batches:
            run_time[programs.get(name, "?")] += seconds

    names = sorted(set(run_time) | {p for p in compile_time if p in run_time or p.endswith("_tests")},
                   key=lambda p: -(compile_time[p] + link_time[p] + run_time[p]))
    width = max([len(p) for p in names] + [12])
    print(f"   {'test program':{width}} compile s  link s  tests  run s")
    for program in names:
        print(f"   {program:{width}} {compile_time[program]:9.1f} {link_time[program]:7.1f} "
              f"{run_count[program]:6} {run_time[program]:6.1f}")
    others = [(s, t) for t, s in compile_time.items() if t not in run_time and not t.endswith("_tests")]
    others.sort(reverse=True)
    print("   other targets by compile time: " +
          ", ".join(f"{t} {s:.1f} s" for s, t in others[:12]))
    print(f"   all compiles {sum(compile_time.values()):.1f} s, all links and other steps "
          f"{sum(link_time.values()):.1f} s (summed over parallel jobs)")
    # A unity batch is named by its program and number.
    slowest = sorted(((t, o) for t, o in steps if o.endswith(".o")), reverse=True)[:10]
    if slowest:
        target = re.compile(r"CMakeFiles/([^/]+)[.]dir/")
        print("   ten slowest compiles: " + ", ".join(
            f"{target.sub(lambda m: m.group(1) + ':', o)} {t:.0f} s" for t, o in slowest))
    failed = [name for _, name, status in results if status == "fail"]
    print(f"   {len(results)} tests, {sum(s for s, _, _ in results):.1f} s summed"
          + (f", {len(failed)} not passed: {' '.join(failed[:10])}" if failed else ""))
    print("   ten slowest tests:")
    for seconds, name, _ in sorted(results, key=lambda r: -r[0])[:10]:
        print(f"     {seconds:7.2f} s  {name}  ({programs.get(name, '?')})")
    if threads_only(build):
        print(f"   only the {threaded} tests that start threads (label threads). The set stays whole as tests "
              "are added: the default build counts the threads each test starts and fails one that starts "
              "a thread without its mark (tests/support/threaded_tests.h); program tests in tests/game/ "
              "carry the label from their folder")
    return total


def main():
    totals = [report(os.path.abspath(build)) for build in sys.argv[1:]]
    if len(totals) > 1:
        print("== all builds: " + " + ".join(str(t) for t in totals) + f" = {sum(totals)} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
