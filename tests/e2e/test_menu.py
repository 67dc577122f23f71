#!/usr/bin/env python3
"""The menu program in a real terminal: tmux at 80 x 25, a shell, and tonix.cfg on disk."""
import os
import shutil
import signal
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxterm import SCORIX as BIN, Terminal, config_bytes as record  # noqa: E402

MENU = [
    " " * 29 + "Scorix Version 3.0",
    "",
    "",
    "",
    " " * 27 + "┌" + "─" * 21 + "┐",
    " " * 27 + "│" + " " * 21 + "│",
    " " * 27 + "│  Available options  │",
    " " * 27 + "│" + " " * 21 + "│",
    " " * 27 + "│ 1.) Set file name   │",
    " " * 27 + "│ 2.) Edit file       │",
    " " * 27 + "│ 3.) Build .ROL file │",
    " " * 27 + "│ 4.) Change defaults │",
    " " * 27 + "│ 5.) Play song       │",
    " " * 27 + "│ 6.) Unused          │",
    " " * 27 + "│ 7.) Unused          │",
    " " * 27 + "│ 8.) Shell to DOS    │",
    " " * 27 + "│ 9.) Exit program    │",
    " " * 27 + "│" + " " * 21 + "│",
    " " * 27 + "│     Enter option:   │",
    " " * 27 + "└" + "─" * 21 + "┘",
    "",
    "",
    "",
    "",
    "",
]


class Shell(Terminal):
    """A shell in the terminal, from which the tests start scorix."""

    def __init__(self, cwd):
        super().__init__(cwd, "sh")

    def wait_for_menu(self):
        return self.wait_for(lambda s: s == MENU, "the menu")


class MenuTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="scorix-e2e-")
        self.term = Shell(self.dir)
        self.term.wait_for(lambda s: s[0] in ("$", "#"), "the shell")
        self.term.run("PS1='$ '; clear")  # the same prompt for root
        self.term.wait_for(lambda s: s[0] == "$", "the prompt")

    def tearDown(self):
        self.term.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def config(self):
        with open(os.path.join(self.dir, "tonix.cfg"), "rb") as f:
            return f.read()

    def assert_terminal_restored(self):
        """The shell's terminal modes are back: stty reports echo and canonical input again."""
        out = os.path.join(self.dir, "stty.txt")
        self.term.run("stty -a > %s; echo STTY-DONE" % out)
        self.term.wait_line("STTY-DONE")
        with open(out) as f:
            modes = f.read().split()
        for mode in ("echo", "icanon", "isig", "icrnl", "opost"):
            self.assertIn(mode, modes)
        self.term.run("echo typed-back")
        screen = self.term.wait_line("typed-back")
        self.assertIn("$ echo typed-back", screen)  # the shell echoes what is typed

    def start_in_shell(self, suffix="; echo EXIT=$?"):
        pid_file = os.path.join(self.dir, "scorix.pid")
        self.term.run("clear; sh -c 'echo $$ > %s; exec %s'%s" % (pid_file, BIN, suffix))
        self.term.wait_for_menu()
        with open(pid_file) as f:
            return int(f.read())

    def test_menu_defaults_file_name_and_exit(self):
        self.term.run("clear; %s; echo EXIT=$?" % BIN)
        self.term.wait_for_menu()
        self.assertEqual(self.config(), bytes(640))

        # A function key and a cursor key only beep; the defaults screen takes keys without Enter.
        self.term.keys("F1", "Up", "4")
        self.term.wait_line("Input directory is")
        self.term.type("IN")
        self.term.keys("Enter", "Enter")
        self.term.type("vi")
        self.term.keys("Enter")
        self.term.type("adplay")
        self.term.keys("Enter")
        self.term.wait_for_menu()
        self.assertEqual(self.config(), record("IN", ".", "vi", "", "adplay"))

        self.term.keys("1")
        screen = self.term.wait_line("Enter new name of source file [RETURN for no change]")
        self.assertEqual(screen[0], "Current source filename is")
        self.term.keys("F1", "Left")
        self.term.type("song.txt")
        self.term.wait_for(lambda s: s[11] == "song.txt", "the name at row 12, alone")
        self.term.keys("Enter")
        self.term.wait_for_menu()
        self.assertEqual(self.config(), record("IN", ".", "vi", "song.txt", "adplay"))

        self.term.keys("9")
        screen = self.term.wait_line("EXIT=0")
        self.assertEqual(screen[0], " " * 29 + "Scorix Version 3.0")
        self.assertTrue(screen[2].startswith(" " * 17 + "Copyright"), screen[2])
        self.assertEqual(screen[22], "EXIT=0")  # the shell goes on below the notice, at row 23
        self.assertEqual([screen[1]] + screen[3:22], [""] * 20)
        self.assert_terminal_restored()

    def test_beeps_ring_the_bell(self):
        self.term.run("clear; %s; echo EXIT=$?" % BIN)
        self.term.wait_for_menu()
        self.term.tmux("new-window")  # tmux flags a bell only in a window that is not in front
        for keys, screen_text in ((["6"], MENU[4]), (["1"], "Current source filename is"),
                                  (["Tab"], "Current source filename is")):
            with self.subTest(keys=keys):
                self.assertFalse(self.term.bell_rang())
                self.term.keys(*keys)
                self.term.wait_for(lambda s: screen_text in "".join(s), repr(screen_text))
                if keys != ["1"]:
                    self.term.wait_for(lambda s: self.term.bell_rang(), "the bell")
        self.term.keys("Enter", "9")
        self.term.wait_line("EXIT=0")

    def test_small_and_resized_terminals(self):
        self.term.run("clear; %s; echo EXIT=$?" % BIN)
        self.term.wait_for_menu()
        for cols, rows in ((40, 10), (1, 1), (100, 30), (80, 25)):
            with self.subTest(size=(cols, rows)):
                self.term.tmux("resize-window", "-t", ":0", "-x", str(cols), "-y", str(rows))
                shown = [line[:cols].rstrip() for line in MENU[:rows]]
                self.term.wait_for(lambda s: s[:rows] == shown and not any(s[rows:25]),
                                   "the part of the menu that fits")
        self.term.keys("4")  # still running, still taking keys
        self.term.wait_line("Input directory is")
        self.term.keys("Enter", "Enter", "Enter", "Enter")
        self.term.wait_for_menu()
        self.term.keys("9")
        self.term.wait_line("EXIT=0")

    def test_signals_restore_the_terminal(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig.name):
                pid = self.start_in_shell()
                os.kill(pid, sig)
                screen = self.term.wait_for(lambda s: "$" in s and MENU[4] not in s,
                                            "the prompt, the menu gone")
                if sig != signal.SIGINT:  # the shell drops the rest of a line that SIGINT ended
                    self.assertIn("EXIT=%d" % (128 + sig), screen)
                self.assert_terminal_restored()

    def test_stop_and_continue(self):
        pid = self.start_in_shell(suffix="")
        os.kill(pid, signal.SIGTSTP)
        screen = self.term.wait_for(lambda s: any("Stopped" in line for line in s), "the job stopped")
        self.assertNotIn(MENU[4], screen)
        self.assert_terminal_restored()
        self.term.run("fg")
        self.term.wait_for_menu()
        self.term.keys("4")  # raw mode again: the key acts without Enter
        self.term.wait_line("Input directory is")
        self.term.keys("Enter", "Enter", "Enter", "Enter")
        self.term.wait_for_menu()
        self.term.keys("9")
        self.term.wait_for(lambda s: s[0] == " " * 29 + "Scorix Version 3.0" and s[22].startswith("$"),
                           "the exit notice and the prompt")
        self.assert_terminal_restored()

    def test_cannot_create_the_configuration_file(self):
        gone = os.path.join(self.dir, "gone")
        os.mkdir(gone)
        self.term.run("cd %s" % gone)
        self.term.run("echo IN-GONE")
        self.term.wait_line("IN-GONE")
        os.rmdir(gone)
        self.term.run("clear; %s; echo EXIT=$?" % BIN)
        screen = self.term.wait_line("EXIT=255")
        self.assertEqual(screen[0], "Cannot create configuration file")
        self.assertEqual(screen[1], "scorix: tonix.cfg: No such file or directory")
        self.assertEqual(screen[2], "EXIT=255")
        self.term.run("cd %s" % self.dir)
        self.assert_terminal_restored()


if __name__ == "__main__":
    unittest.main()
