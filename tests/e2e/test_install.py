#!/usr/bin/env python3
"""The manual pages lint clean and render; make install DESTDIR=... puts the programs, pages, bank,
README, examples and licence in place, and make uninstall takes exactly those away again."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

BIN_DIR = os.path.abspath(os.environ.get("SCORIX_BIN_DIR",
                                         os.path.join(os.path.dirname(__file__), "..", "..", "build")))
SOURCE_DIR = os.path.abspath(os.environ.get("SCORIX_SOURCE_DIR",
                                            os.path.join(os.path.dirname(__file__), "..", "..")))
PAGES = ("scorix.1", "scorix-build.1", "scorix-lsp.1", "scorix-rol2mid.1", "scorix-play.1", "scorix.5")
INSTALLED = sorted(
    ["bin/scorix", "bin/scorix-build", "bin/scorix-lsp", "bin/scorix-play", "bin/scorix-rol2mid",
     "share/scorix/standard.bnk", "share/scorix/FREEDOOM-LICENSE",
     "share/doc/scorix/README.md", "share/doc/scorix/LICENSE"]
    + ["share/doc/scorix/examples/" + name for name in os.listdir(os.path.join(SOURCE_DIR, "examples"))]
    + [f"share/man/man{page[-1]}/{page}" for page in PAGES])


def version():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as f:
        return re.search(r"project\(scorix VERSION ([0-9.]+)", f.read()).group(1)


class ManualPages(unittest.TestCase):
    def page(self, name):
        return os.path.join(BIN_DIR, "man", name)

    @unittest.skipUnless(shutil.which("mandoc"), "needs mandoc")
    def test_mandoc_lint(self):
        for name in PAGES:
            with self.subTest(name):
                done = subprocess.run(["mandoc", "-T", "lint", self.page(name)], capture_output=True, text=True)
                self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))

    @unittest.skipUnless(shutil.which("groff"), "needs groff")
    def test_groff_warnings(self):
        for name in PAGES:
            with self.subTest(name):
                done = subprocess.run(["groff", "-man", "-ww", "-z", self.page(name)], capture_output=True,
                                      text=True)
                self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))

    @unittest.skipUnless(shutil.which("man"), "needs man-db")
    def test_man_renders_them(self):
        for name in PAGES:
            with self.subTest(name):
                done = subprocess.run(["man", "-l", self.page(name)], capture_output=True, text=True,
                                      env={**os.environ, "MANPAGER": "cat", "PAGER": "cat", "MANWIDTH": "80"})
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                program = name[:-2]
                self.assertRegex(done.stdout, rf"NAME\n\s+{re.escape(program)} - ")
                self.assertIn(f"Scorix {version()}", done.stdout)


class InstallAndUninstall(unittest.TestCase):
    def make(self, target, destdir):
        done = subprocess.run(["make", "-C", SOURCE_DIR, target, "SETUP_DEPS=:", f"BUILD={BIN_DIR}", f"DESTDIR={destdir}",
                               "PREFIX=/usr/local"], capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_uninstall_removes_what_install_put_there(self):
        with tempfile.TemporaryDirectory() as stage:
            root = os.path.join(stage, "usr", "local")
            os.makedirs(os.path.join(root, "bin"))
            mine = os.path.join(root, "bin", "mine")  # not ours: it stays
            open(mine, "w").close()
            self.make("install", stage)
            found = sorted(os.path.relpath(os.path.join(d, f), root)
                           for d, _, files in os.walk(root) for f in files)
            self.assertEqual(found, sorted(INSTALLED + ["bin/mine"]))
            self.assertTrue(os.access(os.path.join(root, "bin", "scorix-play"), os.X_OK))
            self.make("uninstall", stage)
            left = sorted(os.path.relpath(os.path.join(d, f), stage)
                          for d, dirs, files in os.walk(stage) for f in files + dirs)
            self.assertEqual(left, ["usr", "usr/local", "usr/local/bin", "usr/local/bin/mine"])


if __name__ == "__main__":
    unittest.main()
