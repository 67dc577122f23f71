#!/usr/bin/env python3
"""Build .ROL file from the menu in a real terminal: set the name, build each example, find its .ROL."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxterm import BIN_DIR, SCORIX, SOURCE_DIR, Terminal  # noqa: E402

SIGNATURE = slice(4, 44)
MENU_PROMPT = " " * 27 + "│     Enter option:   │"


class BuildFromTheMenu(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        os.mkdir(os.path.join(self.dir, "songs"))
        self.examples = sorted(glob.glob(os.path.join(SOURCE_DIR, "examples", "*.scx")))
        self.assertTrue(self.examples)
        for path in self.examples:
            shutil.copy(path, os.path.join(self.dir, "songs"))
        self.term = Terminal(self.dir, SCORIX)
        self.addCleanup(self.term.close)
        self.term.wait_row(19, MENU_PROMPT)

    def tearDown(self):
        self.tmp.cleanup()

    def test_each_example_is_built_beside_its_source(self):
        for path in self.examples:
            name = os.path.basename(path)
            stem = name.split(".")[0]
            with self.subTest(name):
                self.term.type("1")
                self.term.wait_row(10, "Enter new name of source file [RETURN for no change]")
                # A DOS name in upper case: the host finds songs/name, the .ROL takes this spelling.
                self.term.type("SONGS\\" + name.upper())
                self.term.enter()
                self.term.wait_row(19, MENU_PROMPT)
                self.term.type("3")
                self.term.wait_row(22, "No errors detected")
                self.term.wait_row(23, "Press any key to continue..")
                rol = os.path.join(self.dir, "songs", stem.upper() + ".ROL")
                self.assertTrue(os.path.exists(rol), os.listdir(os.path.join(self.dir, "songs")))
                self.term.type(" ")
                self.term.wait_row(19, MENU_PROMPT)

                # The batch compiler runs the same build: the same bytes but for the name it signs.
                out = os.path.join(self.dir, "batch")
                os.makedirs(out, exist_ok=True)
                done = subprocess.run([os.path.join(BIN_DIR, "scorix-build"), "-o", out, path],
                                      capture_output=True)
                self.assertEqual(done.returncode, 0, done.stderr)
                with open(rol, "rb") as f:
                    menu_bytes = bytearray(f.read())
                with open(os.path.join(out, stem + ".ROL"), "rb") as f:
                    batch_bytes = bytearray(f.read())
                signed = bytes(menu_bytes[SIGNATURE]).split(b"\0")[0]
                self.assertEqual(signed, b"SONGS\\" + stem.upper().encode() + b".ROL")
                menu_bytes[SIGNATURE] = batch_bytes[SIGNATURE] = bytes(40)
                self.assertEqual(menu_bytes, batch_bytes)
        self.term.type("9")


if __name__ == "__main__":
    unittest.main()
