#!/usr/bin/env python3
"""The precompiled header's digest (scripts/pch_checksum.py) through a stand-in
compiler that writes a header naming its checkout, as a real one does, and
the dependency list of what it read."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "pch_checksum.py")

# Writes -o (its bytes name the header it read) and -MF; exits 1 if the header has "broken" in it.
COMPILER = """
import sys
args = sys.argv[1:]
out, dep, src = args[args.index("-o") + 1], args[args.index("-MF") + 1], args[-1]
text = open(src).read()
if "broken" in text:
    sys.exit(1)
open(out, "w").write("compiled " + src + "\\n" + text)
open(dep, "w").write(out + ": \\\\\\n  " + src + "\\n")
"""


class PchChecksumTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.compiler = os.path.join(self.tmp.name, "compiler.py")
        with open(self.compiler, "w") as f:
            f.write(COMPILER)

    def tearDown(self):
        self.tmp.cleanup()

    def checkout(self, name, header):
        """A checkout with its build folder inside; returns (source, build)."""
        source = os.path.join(self.tmp.name, name)
        build = os.path.join(source, "build")
        os.makedirs(build)
        with open(os.path.join(source, "pch.h"), "w") as f:
            f.write(header)
        return source, build

    def compile(self, source, build, output="pch.h.gch"):
        command = [sys.executable, SCRIPT, source, build, sys.executable, self.compiler,
                   "-I" + source, "-o", output, "-MF", output + ".d", os.path.join(source, "pch.h")]
        return subprocess.call(command, cwd=build)

    def digest(self, build, output="pch.h.gch"):
        path = os.path.join(build, output + ".sum")
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read()

    def test_checkouts_in_other_folders_give_one_digest_and_an_edit_another(self):
        first = self.checkout("a", "#include <gtest.h>\n")
        second = self.checkout("a-longer-folder", "#include <gtest.h>\n")
        edited = self.checkout("b", "#include <gtest.h>\n// edited\n")
        for source, build in (first, second, edited):
            self.assertEqual(self.compile(source, build), 0)
        with open(os.path.join(first[1], "pch.h.gch")) as a, open(os.path.join(second[1], "pch.h.gch")) as b:
            self.assertNotEqual(a.read(), b.read(), "the stand-in's headers name their checkouts")
        self.assertIsNotNone(self.digest(first[1]))
        self.assertEqual(self.digest(first[1]), self.digest(second[1]))
        self.assertNotEqual(self.digest(first[1]), self.digest(edited[1]))

    def test_a_failed_compile_leaves_no_digest_not_even_an_old_one(self):
        source, build = self.checkout("a", "#include <gtest.h>\n")
        self.assertEqual(self.compile(source, build), 0)
        self.assertIsNotNone(self.digest(build))
        with open(os.path.join(source, "pch.h"), "w") as f:
            f.write("broken\n")
        self.assertEqual(self.compile(source, build), 1)
        self.assertIsNone(self.digest(build))

    def test_other_outputs_get_no_digest(self):
        source, build = self.checkout("a", "int x;\n")
        self.assertEqual(self.compile(source, build, output="main.o"), 0)
        self.assertIsNone(self.digest(build, output="main.o"))


if __name__ == "__main__":
    unittest.main()
