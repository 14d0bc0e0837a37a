#!/usr/bin/env python3
"""Runs one share of a GoogleTest program's tests in as few processes as it
can and keeps each test's result for CTest (scripts/gtest_result.sh).

    gtest_batch.py --results DIR --shard K/N [--timeout S] -- PROGRAM [ARGS...]

The program lists its tests; this run takes every N-th, from the K-th on,
and runs them in one process, reading GoogleTest's lines to cut the output
into one part per test. A process that stops in a test (a sanitizer's halt,
a crash, a test past the time limit, which is killed) fails that test, and
the rest run in a new process. A process that fails outside any test (a
report at exit) has the tests it ran run again one process each, as CTest
would have run them, so that the failure is the test's that makes it.
A test that failed among others runs again alone, and is judged by that run
(as CTest judged it), but for a sanitizer's finding, which fails it anyway.

For each test DIR holds NAME.status (passed, failed or skipped) and NAME.log
(its output), a '/' in NAME making a folder; DIR/times-K-of-N.tsv lists
each test's seconds and status. The run fails only when the program cannot
list its tests: a test's failure is reported by that test's own CTest entry.
"""
import argparse
import os
import re
import selectors
import signal
import subprocess
import sys
import time

# GoogleTest's lines may follow a test's output that did not end its line.
RUN = re.compile(r"\[ RUN      \] (\S+)$")
END = re.compile(r"\[ +(OK|FAILED|SKIPPED) +\] (\S+)(?: \(\d+ ms\))?$")
SANITIZER = re.compile(r"^==\d+==ERROR: |WARNING: ThreadSanitizer:|^SUMMARY: \w+Sanitizer|runtime error: "
                       r"|leaked memory \(the report above\)")
STATUS = {"OK": "passed", "FAILED": "failed", "SKIPPED": "skipped"}


def list_tests(command):
    listing = subprocess.run(command + ["--gtest_list_tests"], capture_output=True, text=True)
    if listing.returncode != 0:
        sys.stdout.write(listing.stdout + listing.stderr)
        raise SystemExit(f"gtest_batch: {command[0]} could not list its tests (exit {listing.returncode})")
    tests = []
    suite = None
    for line in listing.stdout.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        elif suite is not None:
            tests.append(suite + line.split("#")[0].strip())
    # Disabled tests are not run, as CTest does not run them.
    return [t for t in tests if "DISABLED_" not in t]


class Results:
    def __init__(self, directory):
        self.directory = directory
        self.times = {}

    def path(self, test, suffix):
        return os.path.join(self.directory, test + suffix)

    def forget(self, tests):
        for test in tests:
            for suffix in (".status", ".log"):
                try:
                    os.remove(self.path(test, suffix))
                except FileNotFoundError:
                    pass

    def record(self, test, status, lines, seconds):
        os.makedirs(os.path.dirname(self.path(test, "")), exist_ok=True)
        with open(self.path(test, ".log"), "w", errors="replace") as f:
            f.writelines(lines)
        # The status last: the result reader takes a test with a status as run.
        with open(self.path(test, ".status"), "w") as f:
            f.write(status + "\n")
        self.times[test] = (seconds, status)


def run_batch(command, tests, results, timeout):
    """Runs tests in one process; returns (tests not run, whether the process
    failed outside any test, the output outside tests)."""
    process = subprocess.Popen(command + ["--gtest_filter=" + ":".join(tests)], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, start_new_session=True)
    selector = selectors.DefaultSelector()
    selector.register(process.stdout, selectors.EVENT_READ)
    remaining = set(tests)
    outside = []
    current, lines, started = None, [], 0.0
    pending = b""
    killed = False
    failed = False  # a test of this process failed
    while True:
        wait = None if current is None else max(0.0, started + timeout - time.monotonic())
        if not selector.select(wait) and current is not None:
            os.killpg(process.pid, signal.SIGKILL)
            killed = True
            lines.append(f"gtest_batch: {current} ran past {timeout} s and was stopped\n")
            break
        chunk = os.read(process.stdout.fileno(), 65536)
        if not chunk:
            break
        pending += chunk
        *complete, pending = pending.split(b"\n")
        for raw in complete:
            line = raw.decode(errors="replace")
            run = RUN.search(line)
            if run and run.group(1) in remaining and current is None:
                if run.start() > 0:
                    outside.append(line[:run.start()] + "\n")
                current, lines, started = run.group(1), [line[run.start():] + "\n"], time.monotonic()
                continue
            line += "\n"
            end = END.search(line)
            if end and current is not None and end.group(2) == current:
                lines.append(line)
                results.record(current, STATUS[end.group(1)], lines, time.monotonic() - started)
                failed = failed or end.group(1) == "FAILED"
                remaining.discard(current)
                current, lines = None, []
                continue
            (lines if current is not None else outside).append(line)
    if pending:
        (lines if current is not None else outside).append(pending.decode(errors="replace") + "\n")
    process.stdout.close()
    code = process.wait()
    if current is not None:
        if not killed:
            lines.append(f"gtest_batch: the program stopped in {current} ({describe(code)})\n")
        results.record(current, "failed", lines, time.monotonic() - started)
        remaining.discard(current)
        return remaining, False, outside
    # GoogleTest exits with 1 when a test failed: that failure is the test's
    # own (it runs again alone, below). Any other end, or a sanitizer's
    # report outside the tests, is a failure no test owns.
    explained = code == 1 and failed and not any(SANITIZER.search(line) for line in outside)
    return remaining, code != 0 and not explained, outside


def describe(code):
    return f"signal {-code}" if code < 0 else f"exit code {code}"


def run_alone(command, test, results, timeout, before=()):
    """Runs one test in a process of its own, as CTest would; before is the
    output of the test's failure in a batch."""
    started = time.monotonic()
    try:
        process = subprocess.run(command + ["--gtest_filter=" + test], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=timeout)
        output = process.stdout.decode(errors="replace")
        if process.returncode != 0:
            status = "failed"
            output += f"gtest_batch: {test} failed in a process of its own ({describe(process.returncode)})\n"
        else:
            status = "skipped" if "[  SKIPPED ]" in output else "passed"
    except subprocess.TimeoutExpired as stopped:
        output = (stopped.stdout or b"").decode(errors="replace")
        output += f"gtest_batch: {test} ran past {timeout} s and was stopped\n"
        status = "failed"
    lines = list(before)
    if lines:
        lines.append(f"gtest_batch: {test} failed in a process with other tests (above); "
                     f"run again alone, it {status} (below)\n")
        # A sanitizer's finding is a fault whatever test made the state it
        # was found in.
        if any(SANITIZER.search(line) for line in before):
            status = "failed"
    results.record(test, status, lines + output.splitlines(keepends=True), time.monotonic() - started)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--results", required=True)
    parser.add_argument("--shard", default="0/1")
    parser.add_argument("--timeout", type=float, default=300)
    parser.add_argument("command", nargs="+")
    arguments = parser.parse_args()
    index, count = (int(n) for n in arguments.shard.split("/"))
    command = arguments.command
    os.makedirs(arguments.results, exist_ok=True)
    tests = list_tests(command)[index::count]
    results = Results(arguments.results)
    results.forget(tests)

    remaining = list(tests)
    alone = set()
    while remaining:
        left, failed_outside, outside = run_batch(command, remaining, results, arguments.timeout)
        ran = [t for t in remaining if t not in left]
        if failed_outside or not ran:
            # A failure no test owns, or a process that ran none of its tests:
            # each test of this batch gets a process of its own.
            sys.stdout.writelines(outside)
            for test in (ran if failed_outside else []) + (left if not ran else []):
                run_alone(command, test, results, arguments.timeout)
                alone.add(test)
            if not ran:
                break
        remaining = [t for t in remaining if t in left]

    # What a test does is judged as CTest judged it in a process of its own:
    # a test that failed among others (state another test left, a stop in
    # it) runs again alone, and that run's result is the test's.
    for test in tests:
        if results.times.get(test, (0, ""))[1] == "failed" and test not in alone:
            with open(results.path(test, ".log"), errors="replace") as f:
                before = f.readlines()
            run_alone(command, test, results, arguments.timeout, before)

    with open(os.path.join(arguments.results, f"times-{index}-of-{count}.tsv"), "w") as f:
        for test in tests:
            seconds, status = results.times.get(test, (0.0, "not run"))
            f.write(f"{test}\t{seconds:.3f}\t{status}\n")
    statuses = [results.times.get(t, (0, "not run"))[1] for t in tests]
    print(f"{os.path.basename(command[0])} share {index + 1} of {count}: {len(tests)} tests, "
          f"{statuses.count('passed')} passed, {statuses.count('failed')} failed, "
          f"{statuses.count('skipped')} skipped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
