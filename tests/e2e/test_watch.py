"""scorix-build --watch in a real terminal: a build at once and after every
save (vim's and Emacs's saves by rename, a plain write, a file gone for a moment), a
broken song and its mending, the player restarted with --play, and Ctrl+C."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rolaudio  # noqa: E402
import tmuxterm  # noqa: E402

SONG = "|4 NQ=4 *(I1=PIANO1)\nM1 Q1234\nM2 Q5432\n"
BROKEN = SONG + "M3 V0 Q1\n"
STAMP = re.compile(r"^\[\d\d:\d\d:\d\d\.\d\d\d\] building song\.txt$")


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


class Watch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="scorix-watch.")
        self.addCleanup(shutil.rmtree, self.dir)
        self.song = os.path.join(self.dir, "song.txt")
        self.write(SONG)
        self.builds = 0

    def write(self, text):
        with open(self.song, "w") as f:
            f.write(text)

    def start(self, *options, env=None):
        term = tmuxterm.Terminal(self.dir, rolaudio.SCORIX_BUILD, "--watch", "song.txt", *options,
                                 env=env)
        self.addCleanup(term.close)
        self.pid = int(term.tmux("display-message", "-p", "-t", "t:0", "#{pane_pid}").strip())
        return term

    def next_build(self, term, *expected):
        """Waits for the screen of the next build (the screen is cleared before each), holding the
        time stamp at the top and every text of expected."""
        self.builds += 1
        return term.wait_for(lambda s: STAMP.match(s[0]) and all(e in "\n".join(s) for e in expected)
                             and s[0] != getattr(self, "last_stamp", None),
                             "build %d showing %r" % (self.builds, expected))

    def settle(self, term, screen):
        self.last_stamp = screen[0]

    def test_builds_on_every_save_and_survives_breaks(self):
        term = self.start()
        self.settle(term, self.next_build(term, "built ./song.ROL"))
        first = os.stat(os.path.join(self.dir, "song.ROL")).st_mtime_ns

        # vim moves the old file aside and writes a new one: the inode changes. (Its backupskip
        # leaves files under /tmp, where the test runs, to be written in place.)
        inode = os.stat(self.song).st_ino
        subprocess.run(["vim", "-u", "NONE", "-N", "-es", "-c", "set backupcopy=no backupskip=",
                        "-c", "$put ='M3 Q1'", "-c", "wq", self.song], check=True, timeout=30,
                       stdin=subprocess.DEVNULL, capture_output=True)
        self.assertNotEqual(os.stat(self.song).st_ino, inode, "vim did not save by rename")
        self.settle(term, self.next_build(term, "built ./song.ROL"))
        self.assertGreater(os.stat(os.path.join(self.dir, "song.ROL")).st_mtime_ns, first)

        # Emacs renames the old file to its backup and writes a new one (told to keep backups here,
        # under /tmp, where it would not).
        inode = os.stat(self.song).st_ino
        subprocess.run(["emacs", "-Q", "--batch", self.song, "--eval",
                        "(progn (setq backup-enable-predicate (lambda (_) t) backup-inhibited nil)"
                        " (goto-char (point-max)) (insert \"M4 Q2\\n\") (save-buffer))"],
                       check=True, timeout=60, stdin=subprocess.DEVNULL, capture_output=True)
        self.assertNotEqual(os.stat(self.song).st_ino, inode, "Emacs did not save by rename")
        self.assertTrue(os.path.exists(self.song + "~"))
        self.settle(term, self.next_build(term, "built ./song.ROL"))

        # A broken song shows its error and writes nothing; the next plain write mends it.
        self.write(BROKEN)
        screen = self.next_build(term, "song.txt:4:5: error: Invalid voice specifier",
                                 "no .ROL written")
        self.settle(term, screen)
        self.write(SONG)
        self.settle(term, self.next_build(term, "built ./song.ROL"))

        # Gone for a moment, as an editor's save may leave it: the next build waits for it.
        os.remove(self.song)
        time.sleep(0.2)
        self.write(SONG)
        screen = self.next_build(term, "built ./song.ROL")
        self.assertNotIn("Cannot open source file", "\n".join(screen))

        term.keys("C-c")
        term.wait("the watch to end on Ctrl+C", lambda: not os.path.exists("/proc/%d" % self.pid))

    def test_play_restarts_the_player_after_each_build(self):
        term = self.start("--play", "--from", "2", env={"SDL_AUDIODRIVER": "dummy"})
        self.settle(term, self.next_build(term, "built ./song.ROL"))
        term.wait("the player", lambda: children(self.pid))
        player = children(self.pid)
        with open("/proc/%d/cmdline" % player[0]) as f:
            args = f.read().split("\0")
        self.assertTrue(args[0].endswith("scorix-play"), args)
        self.assertEqual(args[1:], ["--quiet", "--source", "song.txt", "--from", "2", "./song.ROL", ""])
        self.write(SONG + "M3 Q5\n")
        self.settle(term, self.next_build(term, "built ./song.ROL"))
        term.wait("a new player", lambda: children(self.pid) and children(self.pid) != player)
        new = children(self.pid)
        term.keys("C-c")
        term.wait("the watch and its player to end on Ctrl+C",
                  lambda: not any(os.path.exists("/proc/%d" % p) for p in [self.pid] + new))


if __name__ == "__main__":
    unittest.main()
