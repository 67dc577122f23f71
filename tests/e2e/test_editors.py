#!/usr/bin/env python3
"""Real editors read scorix-build's errors: Vim's :cfile with its default errorformat and Emacs's
compilation mode jump to the character at fault, after a tab and after UTF-8 characters.
Emacs counts display columns (tab stops of 8), scorix-build's default; Vim counts bytes, which
--column-unit=byte gives it."""
import os
import shutil
import subprocess
import tempfile
import unittest

BIN_DIR = os.path.abspath(os.environ.get("SCORIX_BIN_DIR",
                                         os.path.join(os.path.dirname(__file__), "..", "..", "build")))
BIN = os.path.join(BIN_DIR, "scorix-build")

# Each song has one fault, the L on its last line; the line number is where it stands.
SONGS = [
    ("tab", b"*Q1 2\n1\t2 L 3\n", 2),
    ("utf-8", b"*Q1 / caf\xc3\xa9\n\xc3\xa9\xe2\x82\xac 1 \xf0\x9d\x84\x9e 2 L\n", 2),
    ("tab after utf-8", b"*Q \xc3\xa9\xc3\xa9\t\t1 L\n", 1),
    ("wide characters", b"*Q \xe4\xb8\xad\xe6\x96\x87\t1 L\n", 1),  # two columns each
]

EMACS_GOTO = r"""
(require 'compile)
(with-current-buffer (get-buffer-create "*compilation*")
  (insert-file-contents (car command-line-args-left))
  (compilation-mode)
  (goto-char (point-min))
  (compile-goto-error)
  ;; Now in the song's buffer, at the place the error names.
  (let ((landed (format "%d %c" (line-number-at-pos) (or (char-after) ?-))))
    (with-temp-file (cadr command-line-args-left)
      (insert landed))))
"""


class Editors(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.addCleanup(self.tmp.cleanup)

    def errors(self, song, *options):
        with open(os.path.join(self.dir, "song.txt"), "wb") as f:
            f.write(song)
        done = subprocess.run([BIN, "-Wno-byte", *options, "song.txt"], cwd=self.dir, capture_output=True,
                              timeout=60)
        self.assertEqual(done.returncode, 1)
        path = os.path.join(self.dir, "errors")
        with open(path, "wb") as f:
            f.write(done.stderr)
        return path

    def landed(self):
        with open(os.path.join(self.dir, "landed"), encoding="utf-8") as f:
            return f.read()

    @unittest.skipUnless(shutil.which("vim"), "needs vim (Debian: vim-nox)")
    def test_vim_cfile(self):
        for what, song, line in SONGS:
            with self.subTest(what):
                errors = self.errors(song, "--column-unit=byte")
                subprocess.run(["vim", "-es", "-u", "NONE", "-i", "NONE", "-c", f"cfile {errors}",
                                "-c", 'call writefile([line(".") . " " . getline(".")[col(".") - 1]], "landed")',
                                "-c", "qa!"], cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=60)
                self.assertEqual(self.landed(), f"{line} L\n")

    @unittest.skipUnless(shutil.which("emacs"), "needs emacs (Debian: emacs-nox)")
    def test_emacs_compilation_mode(self):
        script = os.path.join(self.dir, "goto.el")
        with open(script, "w") as f:
            f.write(EMACS_GOTO)
        for what, song, line in SONGS:
            with self.subTest(what):
                errors = self.errors(song)
                subprocess.run(["emacs", "--batch", "-Q", "-l", script, errors, "landed"], cwd=self.dir,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                self.assertEqual(self.landed(), f"{line} L")


if __name__ == "__main__":
    unittest.main()
