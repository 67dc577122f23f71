#!/usr/bin/env python3
"""scorix-build from the command line: diagnostics on stderr, --screen, exit status."""
import os
import subprocess
import sys
import tempfile
import unittest

BIN_DIR = os.environ.get("SCORIX_BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
BIN = os.path.join(os.path.abspath(BIN_DIR), "scorix-build")


def run(*args, cwd=None):
    done = subprocess.run([BIN, *args], cwd=cwd, capture_output=True, timeout=60)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


class ScorixBuild(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def put(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_failures_name_the_file(self):
        empty = self.put("empty.txt", b"")
        cases = [
            ("missing file", [os.path.join(self.dir, "nope.txt")], "nope.txt: error: Cannot open source file\n"),
            ("no notes", [empty], "empty.txt: error: No notes to output\n"),
        ]
        for what, args, tail in cases:
            with self.subTest(what):
                code, out, err = run(*args)
                self.assertEqual(code, 1)
                self.assertEqual(out, "")
                self.assertTrue(err.endswith(tail), err)
                self.assertEqual(err.count("\n"), 1, err)
        self.assertEqual(sorted(os.listdir(self.dir)), ["empty.txt"])

    def test_relative_file_and_long_paths(self):
        self.put("empty.txt", b"")
        code, _, err = run("empty.txt", cwd=self.dir)
        self.assertEqual((code, err), (1, "empty.txt: error: No notes to output\n"))
        deep = "d" * 130
        code, _, err = run("-o", deep, "empty.txt", cwd=self.dir)
        self.assertEqual((code, err), (1, "empty.txt: error: Path too long\n"))

    def test_screen_is_printed_at_the_last_key(self):
        empty = self.put("empty.txt", b"")
        code, out, _ = run("--screen", empty, empty)
        self.assertEqual(code, 1)
        lines = out.split("\n")
        self.assertEqual(len(lines), 2 * 25 + 1)
        self.assertEqual(lines[0], "No notes to output")
        self.assertEqual(lines[22], "Press any key to continue..")
        self.assertEqual(lines[25:50], lines[0:25])

    def test_usage(self):
        for args in ([], ["-x", "a.txt"], ["-o"]):
            with self.subTest(args=args):
                code, _, err = run(*args)
                self.assertEqual(code, 1)
                self.assertIn("usage: scorix-build", err)


if __name__ == "__main__":
    unittest.main()
