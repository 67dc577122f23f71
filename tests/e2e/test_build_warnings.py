#!/usr/bin/env python3
"""scorix-build's warnings of songs that build wrong without a word, -Wno-NAME, -Werror, and colour."""
import os
import pty
import shutil
import subprocess
import tempfile
import unittest

BIN_DIR = os.path.abspath(os.environ.get("SCORIX_BIN_DIR",
                                         os.path.join(os.path.dirname(__file__), "..", "..", "build")))
SOURCE_DIR = os.path.abspath(os.environ.get("SCORIX_SOURCE_DIR",
                                            os.path.join(os.path.dirname(__file__), "..", "..")))
BIN = os.path.join(BIN_DIR, "scorix-build")
BANK = os.path.join(SOURCE_DIR, "data", "standard.bnk")

# (name, song that shows the warning, its first line of stderr, a song that must build silently)
WARNINGS = [
    ("direction", b"Q1 2 *3\n",
     "song.txt:1:2: warning: digit note before any '*' or '@': every such note sounds middle C",
     b"Q+1 -2 *3 @4\n"),  # + and - notes need no direction
    ("duration", b"*1 Q2\n",
     "song.txt:1:2: warning: note before any duration letter: it lasts 0 ticks and is not heard",
     b"*Q1 2 $ I3\n"),
    ("bank", b"*Q (I1=FLUTEX) 1\n",
     f"song.txt:1:14: warning: instrument 'FLUTEX' is not in the bank {BANK}: the voice is silent",
     b"*Q (I1=FLUTE1) 1 (I2=flute1) (I0=Trumpet1) 2\n"),
    ("label", b"*Q M1Q1155\nM2 1\n",
     "song.txt:1:6: warning: measure label '1Q1155' runs into notes, which are part of the label and "
     "not played (a space missing behind the label?)",
     b"*Q M1 Q1155\nM12\n1 M1Q 1\nMINTRO\n2 MAQ\n"),  # a space behind, a plain number, or no number
    ("byte", b"*Q1\xc2\xa02 \xe9\n",
     "song.txt:1:4: warning: '\u00a0' outside a comment is ignored",
     b"*Q1 2 / \xc3\xa9t\xe9 in a comment\n"),
    ("value", b"*Q (V1=1.5) 1\n",
     "song.txt:1:11: warning: value clamped from 1.5 to 1",
     b"*Q (V1=1) (V1+0.7) (P1=2) =10 =+5 NQ=96 1\n"),  # a step past the range stops at its end
    ("value", b"*QNQ=abc 1\n",  # the tempo falls back to 120, and A B C are notes
     "song.txt:1:6: warning: no number here: the value is read as 0", b"*QNQ=120 1\n"),
    ("value", b"*Q (V1=loud) 1\n",
     "song.txt:1:12: warning: 'LOUD' is no number: the value is read as 0", b"*Q (V1=0) (V1=.5) 1\n"),
    ("key", b"*QK9# 1\n",
     "song.txt:1:4: warning: K takes 0 to 7 sharps or flats: the key is cleared and '9' is a note",
     b"K7# K1& K *Q9 K 9\n"),
    ("measure", b"NQ |4 *Q1 2 3\nM2 1 2 3 4\n", "song.txt:1: warning: Measure  is short", b"NQ |4 *Q1 2 3 4\n"),
]


def run(args, cwd, env=None):
    done = subprocess.run([BIN, *args], cwd=cwd, capture_output=True, timeout=60,
                          env={**os.environ, **(env or {})})
    return done.returncode, done.stdout.decode(), done.stderr.decode()


class BuildWarnings(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.addCleanup(self.tmp.cleanup)

    def song(self, data, name="song.txt"):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def test_every_warning_and_its_silence(self):
        for name, bad, first, good in WARNINGS:
            with self.subTest(warning=name, song=bad):
                self.song(bad)
                status, out, err = run(["song.txt"], self.dir)
                self.assertEqual((status, out), (0, ""))
                self.assertEqual(err.splitlines()[0], f"{first} [-Wno-{name}]")
                self.assertEqual(run([f"-Wno-{name}", "song.txt"], self.dir), (0, "", ""))
                # Turned off and on again, as the last option says.
                self.assertEqual(run([f"-Wno-{name}", f"-W{name}", "song.txt"], self.dir), (status, out, err))
            with self.subTest(warning=name, song=good):
                self.song(good)
                self.assertEqual(run(["song.txt"], self.dir), (0, "", ""))

    def test_a_warning_is_shown_with_its_line_once(self):
        # The whole diagnostic: the line as the file holds it and the caret; a repeated part or a
        # statement for every voice warns once, a measure in a repeat says which repeat it is.
        self.song(b"NQ |4 *q\nPA 1 2 3 (v0=2) 4 M1 1 2 3 PZ\nM2 1 2 3 4\nM3 RA\nM4 RA\n")
        status, _, err = run(["song.txt"], self.dir)
        self.assertEqual(status, 0)
        self.assertEqual(err, "song.txt:2:15: warning: value clamped from 2 to 1 [-Wno-value]\n"
                              "PA 1 2 3 (v0=2) 4 M1 1 2 3 PZ\n"
                              "              ^\n"
                              "song.txt:2: warning: Measure 1 is short [-Wno-measure]\n"
                              "song.txt:2: warning: Measure 1 is short (in the repeat RA on line 4) [-Wno-measure]\n"
                              "song.txt:2: warning: Measure 1 is short (in the repeat RA on line 5) [-Wno-measure]\n")

    def test_the_bank_to_check_against(self):
        self.song(b"*Q (I1=ONLYMINE) 1\n")
        # Another bank named on the command line, or one beside the .ROL, as scorix-play would take it.
        mine = os.path.join(self.dir, "mine.bnk")
        with open(BANK, "rb") as f:
            bank = bytearray(f.read())
        # A name of the list replaced where "onlymine" keeps it sorted, as AdPlug needs it.
        names_at = int.from_bytes(bank[12:16], "little")
        used = int.from_bytes(bank[8:10], "little")
        names = [bytes(bank[names_at + 12 * i + 3:names_at + 12 * i + 12]).split(b"\0")[0].lower()
                 for i in range(used)]
        at = next(i for i in range(1, used - 1) if names[i - 1] < b"onlymine" < names[i + 1])
        bank[names_at + 12 * at + 3:names_at + 12 * at + 12] = b"onlymine\0"
        with open(mine, "wb") as f:
            f.write(bank)
        self.assertEqual(run(["--bank-file", mine, "song.txt"], self.dir), (0, "", ""))
        out = os.path.join(self.dir, "out")
        os.mkdir(out)
        shutil.copy(mine, os.path.join(out, "Standard.BNK"))
        self.assertEqual(run(["-o", "out", "song.txt"], self.dir), (0, "", ""))
        self.assertIn("is not in the bank", run(["song.txt"], self.dir)[2])
        # No bank at all: said once, clearly.
        self.assertEqual(run(["--bank-file", "nowhere.bnk", "song.txt"], self.dir)[2],
                         "song.txt: warning: cannot read the instrument bank nowhere.bnk: instrument names "
                         "are not checked [-Wno-bank]\n")
        alone = os.path.join(self.dir, "bin")
        os.mkdir(alone)
        shutil.copy(BIN, alone)  # a program installed without its share/scorix
        done = subprocess.run([os.path.join(alone, "scorix-build"), "song.txt"], cwd=self.dir,
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0)
        self.assertRegex(done.stderr, r"^song.txt: warning: no instrument bank found \(looked for standard.bnk "
                                      r"in \., .*/bin/../share/scorix/standard.bnk\): instrument names are not "
                                      r"checked \[-Wno-bank\]\n$")

    def test_werror_writes_no_file(self):
        self.song(b"*Q1 2\n", "clean.txt")
        self.song(b"Q1 2\n", "warned.txt")
        with open(os.path.join(self.dir, "WARNED.ROL"), "wb") as f:
            f.write(b"earlier")
        status, _, err = run(["-Werror", "clean.txt", "warned.txt"], self.dir)
        self.assertEqual(status, 1)
        self.assertEqual(err.splitlines()[0], "warned.txt:1:2: error: digit note before any '*' or '@': every "
                                              "such note sounds middle C [-Werror=direction]")
        self.assertEqual(sorted(os.listdir(self.dir)), ["WARNED.ROL", "clean.ROL", "clean.txt", "warned.txt"])
        with open(os.path.join(self.dir, "WARNED.ROL"), "rb") as f:
            self.assertEqual(f.read(), b"earlier")
        # A warning turned off does not count; -Wno-error ends -Werror.
        self.assertEqual(run(["-Werror", "-Wno-direction", "warned.txt"], self.dir), (0, "", ""))
        self.assertEqual(run(["-Werror", "-Wno-error", "warned.txt"], self.dir)[0], 0)

    def test_colour(self):
        self.song(b"Q1 2\n")
        esc = "\x1b"
        coloured = (f"{esc}[01m{esc}[Ksong.txt:1:2:{esc}[m{esc}[K {esc}[01;35m{esc}[Kwarning:{esc}[m{esc}[K digit "
                    f"note before any '*' or '@': every such note sounds middle C [{esc}[01;35m{esc}[K-Wno-direction"
                    f"{esc}[m{esc}[K]\nQ1 2\n {esc}[01;32m{esc}[K^{esc}[m{esc}[K\n")
        self.assertEqual(run(["--color=always", "song.txt"], self.dir)[2], coloured)
        self.assertEqual(run(["--color", "song.txt"], self.dir)[2], coloured)
        # The command line overrides NO_COLOR.
        self.assertEqual(run(["--color=always", "song.txt"], self.dir, {"NO_COLOR": "1"})[2], coloured)
        plain = run(["--color=never", "song.txt"], self.dir)[2]
        self.assertNotIn(esc, plain)
        # auto: colour on a terminal only, not when NO_COLOR holds anything, nor in Emacs's compile or shell
        # (a pty with a TERM of its own).
        for env, args, want in (({}, [], coloured), ({"NO_COLOR": "1"}, [], plain), ({"NO_COLOR": ""}, [], coloured),
                                ({"TERM": "dumb"}, [], plain), ({}, ["--color=never"], plain),
                                ({"INSIDE_EMACS": "29.1,compile", "TERM": "eterm-color"}, [], plain),
                                ({"INSIDE_EMACS": "29.1,compile"}, ["--color=always"], coloured)):
            with self.subTest(env=env, args=args):
                self.assertEqual(self.stderr_on_terminal([*args, "song.txt"], env), want.replace("\n", "\r\n"))
        self.assertEqual(run(["song.txt"], self.dir)[2], plain)  # a pipe is no terminal

    def stderr_on_terminal(self, args, env):
        leader, follower = pty.openpty()
        environment = {**os.environ, "TERM": "xterm", **env}
        for name in ("NO_COLOR", "INSIDE_EMACS"):
            if name not in env:
                environment.pop(name, None)
        done = subprocess.run([BIN, *args], cwd=self.dir, stdout=subprocess.DEVNULL, stderr=follower,
                              env=environment, timeout=60)
        os.close(follower)
        chunks = []
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:
                break
            if not chunk:
                break
            chunks.append(chunk)
        os.close(leader)
        self.assertEqual(done.returncode, 0)
        return b"".join(chunks).decode()


if __name__ == "__main__":
    unittest.main()
