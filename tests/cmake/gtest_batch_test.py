#!/usr/bin/env python3
"""The batch runner (scripts/gtest_batch.py) over a stand-in test program
that prints as GoogleTest does and counts the processes it was run in."""

import os
import stat
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "gtest_batch.py")

# Three tests. Suite.Shy fails when it runs after another test in its
# process and passes alone; LEAK_AT_EXIT in the environment makes the process
# end with a sanitizer's report after its tests.
PROGRAM = """#!{python}
import os, sys
TESTS = ["Suite.First", "Suite.Shy", "Suite.Last"]
if "--gtest_list_tests" in sys.argv:
    print("Suite.")
    for name in TESTS:
        print("  " + name.split(".")[1])
    sys.exit(0)
with open(os.environ["RUNS_FILE"], "a") as f:
    f.write("run\\n")
chosen = [a.split("=", 1)[1].split(":") for a in sys.argv if a.startswith("--gtest_filter=")][0]
failed = False
for index, name in enumerate(n for n in TESTS if n in chosen):
    print("[ RUN      ] " + name)
    if name == "Suite.Shy" and index > 0:
        print("[  FAILED  ] " + name + " (1 ms)")
        failed = True
    else:
        print("[       OK ] " + name + " (1 ms)")
if os.environ.get("LEAK_AT_EXIT"):
    print("==1==ERROR: LeakSanitizer: detected memory leaks")
    sys.exit(23)
sys.exit(1 if failed else 0)
"""


class GtestBatchTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.program = os.path.join(self.tmp.name, "program")
        with open(self.program, "w") as f:
            f.write(PROGRAM.format(python=sys.executable))
        os.chmod(self.program, os.stat(self.program).st_mode | stat.S_IEXEC)
        self.runs = os.path.join(self.tmp.name, "runs")
        self.results = os.path.join(self.tmp.name, "results")

    def tearDown(self):
        self.tmp.cleanup()

    def batch(self, **environment):
        env = dict(os.environ, RUNS_FILE=self.runs, **environment)
        done = subprocess.run([sys.executable, SCRIPT, "--results", self.results, "--", self.program],
                              env=env, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        with open(self.runs) as f:
            runs = len(f.readlines())
        statuses = {}
        for name in ("Suite.First", "Suite.Shy", "Suite.Last"):
            with open(os.path.join(self.results, name + ".status")) as f:
                statuses[name] = f.read().strip()
        return runs, statuses

    def test_a_test_that_fails_among_others_alone_runs_again_alone(self):
        runs, statuses = self.batch()
        # The batch, then Suite.Shy alone: not every test of the batch again.
        self.assertEqual(runs, 2)
        self.assertEqual(statuses, {"Suite.First": "passed", "Suite.Shy": "passed", "Suite.Last": "passed"})
        with open(os.path.join(self.results, "Suite.Shy.log")) as f:
            self.assertIn("failed in a process with other tests", f.read())

    def test_a_report_at_exit_runs_each_test_alone(self):
        runs, statuses = self.batch(LEAK_AT_EXIT="1")
        # The batch, then each of its three tests alone, where each report is the test's.
        self.assertEqual(runs, 4)
        self.assertEqual(set(statuses.values()), {"failed"})


if __name__ == "__main__":
    unittest.main()
