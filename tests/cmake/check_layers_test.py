#!/usr/bin/env python3
"""The layer check over small repositories built by each case: a drawing of
three layers (app over middle and side, over base), links and includes."""

import contextlib
import io
import os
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


class LayerCheckTest(unittest.TestCase):
    def run_check(self, links, files, readme=README):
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
            ranks = check_layers.ranks_of(check_layers.read_layers(os.path.join(root, "README.md")), "README.md")
            faults = check_layers.check_links(check_layers.read_links(os.path.join(root, "links.txt")), ranks)
            faults += check_layers.check_includes(root, ranks)
            with contextlib.redirect_stdout(io.StringIO()):
                status = check_layers.main(["--root", root, "--readme", os.path.join(root, "README.md"),
                                            "--links", os.path.join(root, "links.txt")])
            return faults, status

    def test_a_sound_repository_passes(self):
        faults, status = self.run_check(SOUND_LINKS, SOUND_FILES)
        self.assertEqual(faults, [])
        self.assertEqual(status, 0)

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
