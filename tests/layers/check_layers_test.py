#!/usr/bin/env python3
"""The include and link check on small trees of its own: what it lets through and what it names."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                       "check_layers.py")

TABLE = """\
# The lowest room.
low:
high: low Qt6::Widgets
"""


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


class CheckLayers(unittest.TestCase):
    def run_checker(self, files, table=TABLE):
        with tempfile.TemporaryDirectory() as root:
            write(root, "scripts/layers.txt", table)
            for path, text in files.items():
                write(root, path, text)
            done = subprocess.run([sys.executable, CHECKER, "--root", root],
                                  capture_output=True, text=True)
            return done.returncode, done.stdout

    def test_allowed_includes_and_links_pass(self):
        code, out = self.run_checker({
            "low/a.h": "#pragma once\n#include <vector>\n#include <benchmark/benchmark.h>\n",
            "low/a.cpp": '#include "low/a.h"\n',
            "high/b.cpp": '#include "low/a.h"\n#include "high/b.h"\n#include "local.h"\n',
            "low/CMakeLists.txt": "add_library(lib_low STATIC a.cpp)\n"
                                  "target_link_libraries(lib_low PUBLIC Qt6::Gui)\n",
            "high/CMakeLists.txt": "add_library(lib_high STATIC b.cpp)\n"
                                   "target_link_libraries(lib_high PUBLIC lib_low\n"
                                   "  Qt6::Widgets)\n",
        })
        self.assertEqual(code, 0, out)
        self.assertIn("3 includes and 3 links follow", out)

    def test_each_breach_is_named_by_its_file_and_line(self):
        code, out = self.run_checker({
            "low/a.cpp": '#include <QString>\n\n#  include "high/b.h"  // upward\n',
            "high/b.h": "#pragma once\n",
            "low/CMakeLists.txt": "# the low room\nadd_library(lib_low STATIC a.cpp)\n"
                                  "target_link_libraries(lib_low\n  PRIVATE lib_high Qt6::Widgets)\n",
            "high/CMakeLists.txt": "add_library(lib_high STATIC b.h)\n",
        })
        self.assertEqual(code, 1, out)
        lines = out.splitlines()
        self.assertIn("low/a.cpp:3: #  include \"high/b.h\"  // upward: 'low' may not include "
                      "'high' (scripts/layers.txt)", lines)
        self.assertIn("low/CMakeLists.txt:3: lib_low links lib_high of 'high': 'low' may not use "
                      "it (scripts/layers.txt)", lines)
        self.assertIn("low/CMakeLists.txt:3: lib_low links Qt6::Widgets: 'low' may not link it "
                      "(scripts/layers.txt)", lines)
        self.assertIn("3 breach(es) of scripts/layers.txt", lines)

    def test_a_room_missing_from_the_table_fails(self):
        code, out = self.run_checker({
            "low/a.cpp": '#include "extra/c.h"\n',
            "extra/c.h": "#pragma once\n",
        })
        self.assertEqual(code, 1, out)
        self.assertIn("extra/c.h: the room 'extra' has no line in scripts/layers.txt", out)
        self.assertIn("low/a.cpp:1: #include \"extra/c.h\": the room 'extra' has no line", out)

    def test_the_layout_in_the_docs_is_the_tables(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "scripts/layers.txt", TABLE)
            write(root, "low/a.h", "#pragma once\n")
            write(root, "docs/developing.md", "# Developing\n\n<!-- include-rules begin -->\n"
                                              "low/ may include high/\n<!-- include-rules end -->\n")
            run = lambda *extra: subprocess.run([sys.executable, CHECKER, "--root", root, *extra],
                                                capture_output=True, text=True)
            stale = run()
            self.assertEqual(stale.returncode, 1, stale.stdout)
            self.assertIn("docs/developing.md:3: the layout is not the one scripts/layers.txt "
                          "gives", stale.stdout)
            self.assertEqual(run("--write-docs").returncode, 0)
            fresh = run()
            self.assertEqual(fresh.returncode, 0, fresh.stdout)
            with open(os.path.join(root, "docs/developing.md"), encoding="utf-8") as f:
                docs = f.read()
            self.assertTrue(docs.startswith("# Developing\n\n"))
            self.assertIn("low/  The lowest room. Uses nothing of the program.\n", docs)
            self.assertIn("high/ Uses low; links Qt Widgets.\n", docs)

    def test_a_table_naming_an_unknown_room_is_refused(self):
        code, out = self.run_checker({"low/a.cpp": ""}, table="low: nowhere\n")
        self.assertNotEqual(code, 0)


if __name__ == "__main__":
    unittest.main()
