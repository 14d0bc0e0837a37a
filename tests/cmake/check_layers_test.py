#!/usr/bin/env python3
"""The layer check over small repositories built by each case: a drawing of
three layers (app over middle and side, over base), links, includes and the
calls of libraries compiled from a few lines each (ENGINE_CXX and ENGINE_NM
name the tools; c++ and nm by default)."""

import contextlib
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake"))
import check_layers  # noqa: E402

README = """# project

## Layers

```text
app:            the program
middle, side:   two libraries that do not use each other
base:           the bottom
platform_os:    a stand-in
```
"""

# The links of a sound repository: each library links only libraries below it.
SOUND_LINKS = {
    "app": ["middle", "side", "base"],
    "middle": ["base"],
    "side": ["base", "platform_os"],
    "base": ["platform_os"],
    "platform_os": [],
}

# Its files: each includes only headers of its own library or of lower ones.
SOUND_FILES = {
    "app/main.cpp": ['#include "middle/m.h"', '#include "side/s.h"'],
    "middle/m.h": ['#include "base/b.h"'],
    "middle/inner/m.cpp": ['#include "middle/m.h"', '#include <vector>'],
    "side/s.h": ['#include "platform/os/os.h"'],
    "base/b.h": ['#include "platform/os/os.h"', '#include "unknown/elsewhere.h"'],
    "platform/os/os.h": [],
}

# The code of each library of the sound repository: each calls only
# libraries below it that it links. base replaces the global operator new
# and delete, which the stand-in below uses (as foundation does for the
# console stand-ins); side calls the program through a weak hook, which a
# program without app leaves null.
SOUND_CODE = {
    "platform_os": "int osTick() { return *new int(1); }",
    "base": """extern "C" void* malloc(decltype(sizeof 0)); extern "C" void free(void*);
void* operator new(decltype(sizeof 0) size) { return malloc(size); }
void operator delete(void* block) noexcept { free(block); }
void operator delete(void* block, decltype(sizeof 0)) noexcept { free(block); }
int osTick(); int baseValue() { return osTick() + 1; }""",
    "middle": "int baseValue(); int middleValue() { return baseValue() * 2; }",
    "side": """int baseValue(); int osTick();
__attribute__((weak)) int appHook();
int sideValue() { return baseValue() + osTick() + (appHook ? appHook() : 0); }""",
    "app": "int middleValue(); int sideValue(); int appHook() { return 3; } int appValue() { return middleValue() + sideValue(); }",
}


class LayerCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tools = {tool: os.environ.get(variable, default) for tool, variable, default in
                     (("cxx", "ENGINE_CXX", "c++"), ("nm", "ENGINE_NM", "nm"))}
        cls.objects = tempfile.mkdtemp()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.objects)

    def library(self, library, code):
        """A library of one file of code: its object, compiled once per text
        (nm reads an object as it reads an archive; the archives of a real
        build are read by EngineLayers.LinksIncludesAndCallsRunOneWay)."""
        key = hashlib.sha256(f"{library}\0{code}".encode()).hexdigest()[:16]
        path = os.path.join(self.objects, f"{library}-{key}.o")
        if not os.path.exists(path):
            source = os.path.join(self.objects, f"{library}-{key}.cpp")
            with open(source, "w", encoding="utf-8") as out:
                out.write(code + "\n")
            subprocess.run([self.tools["cxx"], "-c", "-O0", "-o", path, source], check=True)
        return path

    def run_check(self, links, files, readme=README, code=None):
        with tempfile.TemporaryDirectory() as root:
            for path, lines in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                    out.write("\n".join(lines) + "\n")
            with open(os.path.join(root, "README.md"), "w", encoding="utf-8") as out:
                out.write(readme)
            with open(os.path.join(root, "links.txt"), "w", encoding="utf-8") as out:
                for name, deps in links.items():
                    out.write(f"{name}: {' '.join(deps)}\n")
            arguments = ["--root", root, "--readme", os.path.join(root, "README.md"),
                         "--links", os.path.join(root, "links.txt")]
            if code is not None:
                with open(os.path.join(root, "archives.txt"), "w", encoding="utf-8") as out:
                    for library, text in code.items():
                        out.write(f"{library}: {self.library(library, text)}\n")
                arguments += ["--archives", os.path.join(root, "archives.txt"), "--nm", self.tools["nm"]]
            report = io.StringIO()
            with contextlib.redirect_stdout(report):
                status = check_layers.main(arguments)
            return report.getvalue().splitlines(), status

    def test_a_sound_repository_passes(self):
        faults, status = self.run_check(SOUND_LINKS, SOUND_FILES, code=SOUND_CODE)
        self.assertEqual(faults, [])
        self.assertEqual(status, 0)

    def test_calls_into_a_library_above_beside_or_not_linked_fail(self):
        cases = [
            # (what, the changed code, the changed links, the fault expected)
            ("a call up", {"base": SOUND_CODE["base"] + "\nint appValue(); int baseUp() { return appValue(); }"}, {},
             "base calls app, which is above it in the layers of README.md: appValue()"),
            ("a call beside, the includes and links sound",
             {"middle": SOUND_CODE["middle"] + "\nint sideValue(); int middleSide() { return sideValue(); }"}, {},
             "middle calls side, which is beside it in the layers of README.md: sideValue()"),
            ("a call down a link not declared", {}, {"side": ["platform_os"]},
             "side calls base, which side does not link: baseValue()"),
            ("a use of a class's data from above",
             {"app": SOUND_CODE["app"] + "\nstruct Shape { virtual ~Shape(); }; Shape::~Shape() = default;",
              "platform_os": SOUND_CODE["platform_os"] + "\nstruct Shape { virtual ~Shape(); };"
                                                         "\nvoid makeShape() { delete new Shape; }"}, {},
             "platform_os calls app, which is above it in the layers of README.md: "),
        ]
        for what, change, link_change, expected in cases:
            with self.subTest(what):
                faults, status = self.run_check(dict(SOUND_LINKS, **link_change), SOUND_FILES,
                                                code=dict(SOUND_CODE, **change))
                self.assertEqual(status, 1)
                self.assertEqual(len(faults), 1, faults)
                self.assertTrue(faults[0].startswith(expected), faults)

    def test_links_that_come_back_or_go_up_fail(self):
        cases = [
            # (what, the changed links, a fault expected among the reported)
            ("a direct link back", {"base": ["platform_os", "middle"]},
             "base links middle, which links it back: base -> middle -> base"),
            ("a link back through a third", {"platform_os": ["side"]},
             "platform_os links side, which links it back: platform_os -> side -> base -> platform_os"),
            ("a link up without a circle", {"base": ["platform_os", "app"]},
             "base links app, which is above it in the layers of README.md"),
            ("a link beside", {"middle": ["base", "side"]},
             "middle links side, which is beside it in the layers of README.md"),
            ("a library the drawing leaves out", {"extra": ["base"]},
             "extra is an engine library but is not drawn in the layers of README.md"),
        ]
        for what, change, expected in cases:
            with self.subTest(what):
                links = dict(SOUND_LINKS, **change)
                faults, status = self.run_check(links, SOUND_FILES)
                self.assertEqual(status, 1)
                self.assertTrue(any(expected in fault for fault in faults), faults)

    def test_includes_of_a_higher_or_a_neighbouring_library_fail(self):
        cases = [
            ("a header of a lower library includes a higher one", "base/b.h", '#include "middle/m.h"',
             "base/b.h:3: base includes middle/m.h, a header of middle, which is above it"),
            ("a source in a sub-folder includes the program", "middle/inner/m.cpp", '#  include "app/app.h"',
             "middle/inner/m.cpp:3: middle includes app/app.h, a header of app, which is above it"),
            ("a stand-in includes the engine", "platform/os/os.h", '#include "base/b.h"',
             "platform/os/os.h:1: platform_os includes base/b.h, a header of base, which is above it"),
            ("a library includes its neighbour", "side/s.h", '#include "middle/m.h"',
             "side/s.h:2: side includes middle/m.h, a header of middle, which is beside it"),
        ]
        for what, path, line, expected in cases:
            with self.subTest(what):
                files = dict(SOUND_FILES)
                files[path] = [entry for entry in files[path] if entry] + [line]
                faults, status = self.run_check(SOUND_LINKS, files)
                self.assertEqual(status, 1)
                self.assertTrue(any(fault.startswith(expected) for fault in faults), faults)

    def test_a_readme_without_a_drawing_is_refused(self):
        with self.assertRaises(SystemExit):
            self.run_check(SOUND_LINKS, SOUND_FILES, readme="# project\n\nNo layers here.\n")


if __name__ == "__main__":
    unittest.main()
