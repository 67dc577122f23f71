#!/usr/bin/env python3
"""Build .ROL file from the menu in a real terminal: set the name, build each example, find its .ROL."""
import glob
import os
import shutil
import subprocess
import tempfile
import time
import unittest
import uuid

BIN_DIR = os.path.abspath(os.environ.get("SCORIX_BIN_DIR", "build"))
SOURCE_DIR = os.path.abspath(os.environ.get("SCORIX_SOURCE_DIR",
                                            os.path.join(os.path.dirname(__file__), "..", "..")))
SIGNATURE = slice(4, 44)


class Terminal:
    """A tmux server of our own with one 80 x 25 window running scorix in a directory."""

    def __init__(self, cwd):
        self.socket = "scorix-build-" + uuid.uuid4().hex[:12]
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("TMUX")}
        self.env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-c", cwd,
                  os.path.join(BIN_DIR, "scorix"))

    def tmux(self, *args):
        return subprocess.run(["tmux", "-u", "-L", self.socket, *args], env=self.env, check=True,
                              capture_output=True, text=True).stdout

    def type(self, text):
        self.tmux("send-keys", "-t", ":0", "-l", text)

    def enter(self):
        self.tmux("send-keys", "-t", ":0", "Enter")

    def screen(self):
        lines = [line.rstrip() for line in self.tmux("capture-pane", "-p", "-t", ":0").split("\n")]
        return (lines + [""] * 25)[:25]

    def wait_for(self, row, text, timeout=15):
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if screen[row - 1] == text:
                return screen
            if time.monotonic() > deadline:
                raise AssertionError(f"row {row} never read {text!r}:\n" + "\n".join(screen))
            time.sleep(0.05)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], env=self.env, capture_output=True)


class BuildFromTheMenu(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        os.mkdir(os.path.join(self.dir, "songs"))
        self.examples = sorted(glob.glob(os.path.join(SOURCE_DIR, "examples", "*.txt")))
        self.assertTrue(self.examples)
        for path in self.examples:
            shutil.copy(path, os.path.join(self.dir, "songs"))
        self.term = Terminal(self.dir)
        self.addCleanup(self.term.close)
        self.term.wait_for(19, " " * 27 + "│     Enter option:   │")

    def tearDown(self):
        self.tmp.cleanup()

    def test_each_example_is_built_beside_its_source(self):
        for path in self.examples:
            name = os.path.basename(path)
            stem = name.split(".")[0]
            with self.subTest(name):
                self.term.type("1")
                self.term.wait_for(10, "Enter new name of source file [RETURN for no change]")
                # A DOS name in upper case: the host finds songs/name, the .ROL takes this spelling.
                self.term.type("SONGS\\" + name.upper())
                self.term.enter()
                self.term.wait_for(19, " " * 27 + "│     Enter option:   │")
                self.term.type("3")
                self.term.wait_for(22, "No errors detected")
                self.term.wait_for(23, "Press any key to continue..")
                rol = os.path.join(self.dir, "songs", stem.upper() + ".ROL")
                self.assertTrue(os.path.exists(rol), os.listdir(os.path.join(self.dir, "songs")))
                self.term.type(" ")
                self.term.wait_for(19, " " * 27 + "│     Enter option:   │")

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
