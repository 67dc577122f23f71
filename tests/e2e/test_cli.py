#!/usr/bin/env python3
"""The command lines of scorix, scorix-build, scorix-lsp, scorix-rol2mid and scorix-play: --help,
--version, usage errors."""
import os
import re
import subprocess
import tempfile
import unittest

BIN_DIR = os.path.abspath(os.environ.get("SCORIX_BIN_DIR",
                                         os.path.join(os.path.dirname(__file__), "..", "..", "build")))
SOURCE_DIR = os.path.abspath(os.environ.get("SCORIX_SOURCE_DIR",
                                            os.path.join(os.path.dirname(__file__), "..", "..")))
PROGRAMS = ("scorix", "scorix-build", "scorix-lsp", "scorix-rol2mid", "scorix-play")


def project_version():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as f:
        return re.search(r"project\(scorix VERSION ([0-9.]+)", f.read()).group(1)


class CommandLines(unittest.TestCase):
    def run_in_empty_dir(self, program, *args):
        """Runs the program in an empty folder with no terminal; returns (status, stdout, stderr) and
        checks that it left the folder empty (no tonix.cfg, no .ROL)."""
        with tempfile.TemporaryDirectory() as cwd:
            done = subprocess.run([os.path.join(BIN_DIR, program), *args], cwd=cwd, capture_output=True,
                                  stdin=subprocess.DEVNULL, timeout=30)
            self.assertEqual(os.listdir(cwd), [], f"{program} {args} wrote a file")
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def test_help_and_version(self):
        version = project_version()
        for program in PROGRAMS:
            for args in (["--help"], ["-h"]):
                with self.subTest(program=program, args=args):
                    status, out, err = self.run_in_empty_dir(program, *args)
                    self.assertEqual((status, err), (0, ""))
                    self.assertTrue(out.startswith(f"usage: {program} "), out)
                    self.assertIn("--version", out)
            with self.subTest(program=program, args="--version"):
                self.assertEqual(self.run_in_empty_dir(program, "--version"),
                                 (0, f"{program} (Scorix) {version}\n", ""))

    def test_usage_errors_exit_2(self):
        cases = [(program, ["--no-such-option"], "unknown option: --no-such-option") for program in PROGRAMS]
        cases += [
            ("scorix", ["-x"], "unknown option: -x"),
            ("scorix-build", ["-o"], "option needs an argument: -o"),
            ("scorix-build", ["song.txt", "--output"], "option needs an argument: --output"),
            ("scorix-build", [], "no input files"),
            ("scorix-build", ["--color=sometimes", "a.txt"], "--color takes auto, always or never, not sometimes"),
            ("scorix-build", ["--column-unit=char", "a.txt"], "--column-unit takes display or byte, not char"),
            ("scorix-build", ["-Wno-such", "a.txt"], "unknown warning: -Wno-such"),
            ("scorix-rol2mid", ["-o"], "option needs an argument: -o"),
            ("scorix-rol2mid", [], "one SONG.ROL is needed"),
            ("scorix-rol2mid", ["a.rol", "b.rol"], "one SONG.ROL is needed"),
            ("scorix-play", ["-o"], "option needs an argument: -o"),
            ("scorix-play", [], "one SONG.ROL is needed"),
            ("scorix-play", ["a.rol", "b.rol"], "one SONG.ROL is needed"),
        ]
        for program, args, message in cases:
            with self.subTest(program=program, args=args):
                status, out, err = self.run_in_empty_dir(program, *args)
                self.assertEqual((status, out), (2, ""))
                lines = err.splitlines()
                self.assertEqual(lines[0], f"{program}: {message}")
                self.assertEqual(lines[-1], f"Try '{program} --help' for more information.")

    def test_options_in_every_form(self):
        # getopt_long: long and short forms, --opt=value and --opt value, options after the files.
        with tempfile.TemporaryDirectory() as cwd:
            with open(os.path.join(cwd, "song.txt"), "w") as f:
                f.write("*Q1 2\n")
            for args, made in ((["-o", "a.rol", "song.txt"], "a.rol"), (["-ob.rol", "song.txt"], "b.rol"),
                               (["--output=c.rol", "song.txt"], "c.rol"), (["song.txt", "--output", "d.rol"], "d.rol"),
                               (["--", "song.txt"], "song.ROL")):
                with self.subTest(args=args):
                    done = subprocess.run([os.path.join(BIN_DIR, "scorix-build"), *args], cwd=cwd,
                                          capture_output=True, timeout=30)
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertTrue(os.path.exists(os.path.join(cwd, made)), os.listdir(cwd))
            # The song is the same whatever it is called.
            songs = set()
            for name in ("a.rol", "b.rol", "c.rol", "d.rol", "song.ROL"):
                with open(os.path.join(cwd, name), "rb") as f:
                    songs.add(f.read())
            self.assertEqual(len(songs), 1)


if __name__ == "__main__":
    unittest.main()
