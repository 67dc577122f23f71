#!/usr/bin/env python3
"""Edit file, Play song and Shell to DOS from the menu of the real program in a real terminal (tmux)."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

BIN_DIR = os.environ.get("SCORIX_BIN_DIR", "build")
SCORIX = os.path.abspath(os.path.join(BIN_DIR, "scorix"))
WAIT_SECONDS = 15

SHELL_LINE_1 = "Shelled to DOS"
SHELL_LINE_2 = 'Type "EXIT" <RETURN> to return to Scorix'


def config_bytes(input_dir="", output_dir="", editor="", source="", player=""):
    """tonix.cfg: five NUL-ended texts in 128-byte fields."""
    record = b""
    for text in (input_dir, output_dir, editor, source, player):
        data = text.encode("cp437")
        assert len(data) < 128
        record += data + bytes(128 - len(data))
    return record


def write_script(path, body):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)


class Terminal:
    """The program in an 80 x 25 tmux pane on a private server."""

    def __init__(self, cwd):
        self.socket = "scorix-external-%d" % os.getpid()
        conf = os.path.join(cwd, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\n")
        # The exit status comes through a file: tmux may be slow to reap a pane's process. The wrapper
        # shares the program's process group, so it catches the Ctrl+C meant for the child (a handler,
        # not an ignore: the program must start with the signal at its default).
        self.status_file = os.path.join(cwd, "exit-status")
        self.tmux("-f", conf, "new-session", "-d", "-s", "t", "-x", "80", "-y", "25", "-c", cwd,
                  "sh", "-c", 'trap : INT; "$0"; echo $? > "$1"', SCORIX, self.status_file)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), check=True,
                              capture_output=True, text=True).stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)

    def screen(self):
        """25 lines, trailing blanks removed."""
        lines = self.tmux("capture-pane", "-p", "-t", "t").split("\n")[:25]
        return [line.rstrip() for line in lines] + [""] * (25 - len(lines))

    def cursor(self):
        x, y = self.tmux("display-message", "-p", "-t", "t", "#{cursor_x} #{cursor_y}").split()
        return int(x) + 1, int(y) + 1

    def exit_status(self):
        """The program's exit status once it has ended, else None."""
        try:
            with open(self.status_file) as f:
                text = f.read()
        except FileNotFoundError:
            return None
        return text.strip() if text.endswith("\n") else None

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)

    def wait(self, what, condition):
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            if condition():
                return
            if time.monotonic() > deadline:
                raise AssertionError("waited in vain for %s; the screen:\n%s" % (what, "\n".join(self.screen())))
            time.sleep(0.02)


class ExternalProgramsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="scorix-e2e-external-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        # The editor shows what it was handed, adds a line to the file and waits for Enter.
        write_script(os.path.join(self.dir, "editor"),
                     'echo "editing $1"\necho "added by the editor" >> "$1"\nread answer\n')
        write_script(os.path.join(self.dir, "player"),
                     'echo "player got $1"\nread answer\necho "player read $answer"\nread answer\nexit 3\n')
        with open(os.path.join(self.dir, "song.txt"), "w") as f:
            f.write("V1 Q 1234 M\n")
        open(os.path.join(self.dir, "SONG.ROL"), "wb").close()
        with open(os.path.join(self.dir, "tonix.cfg"), "wb") as f:
            f.write(config_bytes(".", ".", os.path.join(self.dir, "editor"), "SONG.TXT",
                                 os.path.join(self.dir, "player")))
        self.term = Terminal(self.dir)
        self.addCleanup(self.term.close)
        self.term.wait("the menu", lambda: "Enter option:" in self.term.screen()[18])
        self.menu = self.term.screen()
        self.assertEqual(self.term.cursor(), (48, 19))

    def wait_for_menu(self):
        self.term.wait("the menu drawn again",
                       lambda: self.term.screen() == self.menu and self.term.cursor() == (48, 19))
        self.assertIsNone(self.term.exit_status())

    def test_edit_play_and_shell_from_the_menu(self):
        t = self.term
        t.type("2")
        t.wait("the editor", lambda: t.screen()[0] == "editing ./song.txt")
        self.assertNotIn("Available options", "\n".join(t.screen()))  # the menu was cleared first
        with open(os.path.join(self.dir, "song.txt")) as f:
            self.assertEqual(f.read(), "V1 Q 1234 M\nadded by the editor\n")
        t.keys("Enter")
        self.wait_for_menu()

        # The player's terminal is a normal one: typed text is echoed and taken line by line.
        t.type("5")
        t.wait("the player", lambda: t.screen()[:2] == ["Playing        SONG.rol", "player got ./SONG.ROL"])
        t.type("hello")
        t.wait("the echo", lambda: t.screen()[2] == "hello")
        t.keys("Enter")
        t.wait("the player's line", lambda: t.screen()[3] == "player read hello")
        t.keys("Enter")
        self.wait_for_menu()

        # Ctrl+C ends the player, not Scorix.
        t.type("5")
        t.wait("the player", lambda: t.screen()[1] == "player got ./SONG.ROL")
        t.keys("C-c")
        self.wait_for_menu()

        t.type("8")
        t.wait("the shell's prompt",
               lambda: t.screen()[:2] == [SHELL_LINE_1, SHELL_LINE_2] and re.fullmatch(r"[#$]", t.screen()[2]))
        t.type("exit")
        t.keys("Enter")
        self.wait_for_menu()

        # A shell that dies without giving the terminal back does not leave Scorix stopped behind it.
        t.type("8")
        t.wait("the shell's prompt", lambda: re.fullmatch(r"[#$]", t.screen()[2]))
        t.type("kill -9 $$")
        t.keys("Enter")
        self.wait_for_menu()

        t.type("9")
        t.wait("the end", lambda: t.exit_status() is not None)
        self.assertEqual(t.exit_status(), "0")


if __name__ == "__main__":
    unittest.main()
