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

    def test_songs(self):
        long_song = b"*W1' " + b"".join(b"M 1 " if i == 100 else b"1 " for i in range(1, 200)) + b"\n"
        cases = [
            ("written", b"NQ |4 *Q1 2 3 4\n", [], 0, ""),
            # The line is quoted as the file holds it, in its own letter case.
            ("text error", b"*Q1 2\nq3 k3\n", [], 1, "song.txt:2:6: error: Invalid key specified\nq3 k3\n     ^\n"),
            ("error in the middle of a line", b"*Q1 \xe9 2 ~3\n", [], 1,
             "song.txt:1:5: warning: byte 0xE9 outside a comment is ignored [-Wno-byte]\n*Q1 \u0398 2 ~3\n    ^\n"
             "song.txt:1:9: error: Unrecognized character in this position\n*Q1 \u0398 2 ~3\n        ^\n"),
            ("measure warnings", b"NQ |4 *Q1 2 3\nMB 1 2 3 4 5\n", [], 0,
             "song.txt:1: warning: Measure  is short [-Wno-measure]\n"
             "song.txt:2: warning: Measure B is long [-Wno-measure]\n"),
            ("voice warning", b"*V2 1 V1 Q1\n", ["-Wno-duration"], 0,
             "song.txt: warning: Total ticks in voice 2 is 0 [-Wno-voice]\n"),
            ("time overflow", long_song, [], 1,
             "".join(f"song.txt: error: Total ticks in voice {v} is -27136\n" for v in range(1, 12))),
            ("output directory missing", b"*Q1\n", ["-o", "none/x.rol"], 1, "none/x.rol: error: Cannot open output file\n"),
        ]
        for what, song, options, code, err in cases:
            with self.subTest(what):
                self.put("song.txt", song)
                self.put("SONG.ROL", b"earlier")
                got = run(*options, "song.txt", cwd=self.dir)
                self.assertEqual(got, (code, "", err))
                with open(os.path.join(self.dir, "SONG.ROL"), "rb") as f:
                    rol = f.read()
                if code == 0:
                    self.assertEqual(rol[:2], b"\0\0")
                    self.assertEqual(rol[4:13], b"song.ROL\0")
                else:
                    self.assertEqual(rol, b"earlier")

    def test_every_file_is_built(self):
        self.put("a.txt", b"*Q1\n")
        self.put("b.txt", b"*Q1 L\n")
        os.mkdir(os.path.join(self.dir, "out"))
        code, _, err = run("-o", "out", "a.txt", "b.txt", "missing.txt", cwd=self.dir)
        self.assertEqual(code, 1)
        self.assertEqual(err.splitlines()[0], "b.txt:1:5: error: Unrecognized character in this position")
        self.assertEqual(err.splitlines()[-1], "missing.txt: error: Cannot open source file")
        self.assertEqual(os.listdir(os.path.join(self.dir, "out")), ["a.ROL"])
        self.assertEqual(run("-o", "out", "a.txt", cwd=self.dir)[0], 0)

    def test_relative_file_and_long_paths(self):
        self.put("empty.txt", b"")
        code, _, err = run("empty.txt", cwd=self.dir)
        self.assertEqual((code, err), (1, "empty.txt: error: No notes to output\n"))
        deep = "d" * 130
        os.mkdir(os.path.join(self.dir, deep))  # a directory: -o names the folder of the .ROL
        code, _, err = run("-o", deep, "empty.txt", cwd=self.dir)
        self.assertEqual((code, err), (1, "empty.txt: error: Path too long\n"))

    def test_screen_is_printed_at_the_last_key(self):
        empty = self.put("empty.txt", b"")
        song = self.put("song.txt", b"Q1 \xfb\n2 ~3\n")
        code, out, _ = run("--screen", "-o", self.dir, empty, song)
        self.assertEqual(code, 1)
        lines = out.split("\n")
        self.assertEqual(len(lines), 2 * 25 + 1)
        self.assertEqual(lines[0], "No notes to output")
        self.assertEqual(lines[22], "Press any key to continue..")
        # The error display: the marker (251) above the tilde, the line with its code page 437 glyph.
        self.assertEqual(lines[25 + 18], "  \u221a")
        self.assertEqual(lines[25 + 19], "2 ~3")
        self.assertEqual(lines[25 + 22], "Unrecognized character in this position")


if __name__ == "__main__":
    unittest.main()
