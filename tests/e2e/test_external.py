#!/usr/bin/env python3
"""Edit file, Play song and Shell to DOS from the menu of the real program in a real terminal (tmux)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxterm import SCORIX, Terminal, config_bytes, write_script  # noqa: E402

SHELL_LINE_1 = "Shelled to DOS"
SHELL_LINE_2 = 'Type "EXIT" <RETURN> to return to Scorix'


def start_scorix(cwd, status_file, env=None):
    """Scorix in a terminal; its exit status comes through a file, as tmux may be slow to reap a
    pane's process. The wrapper shares the program's process group, so it catches the Ctrl+C meant
    for the child (a handler, not an ignore: the program must start with the signal at its default).
    The shell of key 8 is sh unless env names another."""
    return Terminal(cwd, "sh", "-c", 'trap : INT; "$0"; echo $? > "$1"', SCORIX, status_file,
                    env={"SHELL": "/bin/sh", **(env or {})})


def exit_status(status_file):
    """The program's exit status once it has ended, else None."""
    try:
        with open(status_file) as f:
            text = f.read()
    except FileNotFoundError:
        return None
    return text.strip() if text.endswith("\n") else None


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
        self.status_file = os.path.join(self.dir, "exit-status")
        self.term = start_scorix(self.dir, self.status_file)
        self.addCleanup(self.term.close)
        self.term.wait("the menu", lambda: "Enter option:" in self.term.screen()[18])
        self.menu = self.term.screen()
        self.assertEqual(self.term.cursor(), (48, 19))

    def wait_for_menu(self):
        self.term.wait("the menu drawn again",
                       lambda: self.term.screen() == self.menu and self.term.cursor() == (48, 19))
        self.assertIsNone(exit_status(self.status_file))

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
        t.wait("the end", lambda: exit_status(self.status_file) is not None)
        self.assertEqual(exit_status(self.status_file), "0")


class LinuxShellAndPathsTest(unittest.TestCase):
    """The menu on Linux: the user's $SHELL, ended by EXIT too; source names given as Linux paths."""

    def setUp(self):
        # Short: a .ROL name, with its folder, fits the 39 characters of the file's header.
        self.dir = tempfile.mkdtemp(prefix="sx", dir="/tmp")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.status_file = os.path.join(self.dir, "exit-status")

    def start(self, config, env=None):
        with open(os.path.join(self.dir, "tonix.cfg"), "wb") as f:
            f.write(config)
        term = start_scorix(self.dir, self.status_file, env)
        self.addCleanup(term.close)
        term.wait_menu()
        return term, term.screen()

    def test_exit_ends_the_users_shell(self):
        for shell in ("/bin/sh", "/bin/bash"):
            with self.subTest(shell=shell):
                # The user's own start-up files still run: bash's .bashrc, sh's $ENV.
                home = os.path.join(self.dir, "home-" + os.path.basename(shell))
                os.makedirs(home, exist_ok=True)
                with open(os.path.join(home, ".bashrc"), "w") as f:
                    f.write("PS1='bash> '\nexport MINE=bashrc\n")
                with open(os.path.join(home, "env"), "w") as f:
                    f.write("PS1='sh> '\nMINE=env\n")
                tmp = os.path.join(self.dir, "tmp-" + os.path.basename(shell))
                os.makedirs(tmp, exist_ok=True)
                t, menu = self.start(config_bytes(), {"SHELL": shell, "HOME": home, "TMPDIR": tmp,
                                                      "ENV": os.path.join(home, "env")})
                t.type("8")
                prompt = "bash> " if shell.endswith("bash") else "sh> "
                t.wait("the prompt", lambda: t.screen()[:3] == [SHELL_LINE_1, SHELL_LINE_2, prompt.rstrip()])
                t.type("echo $0 $MINE")
                t.keys("Enter")
                mine = "bashrc" if shell.endswith("bash") else "env"
                t.wait("the shell's answer", lambda: t.screen()[3] == f"{shell} {mine}")
                self.assertEqual([n[:13] for n in os.listdir(tmp)], ["scorix-shell."])  # our start-up file
                t.type("EXIT")
                t.keys("Enter")
                t.wait("the menu drawn again", lambda: t.screen() == menu)
                # Nothing of the start-up file is left behind.
                self.assertEqual(os.listdir(tmp), [])
                t.type("9")
                t.wait("the end", lambda: exit_status(self.status_file) is not None)
                os.unlink(self.status_file)

    def test_source_names_that_are_linux_paths(self):
        songs = os.path.join(self.dir, "songs")
        os.makedirs(songs)
        editor = os.path.join(self.dir, "editor")
        write_script(editor, 'echo "editing $1"\nread answer\n')
        # The editor gets the file as it is spelt on disk; a new .ROL takes the spelling of the name.
        for name, editor_sees, rol in ((os.path.join(songs, "t.txt"), os.path.join(songs, "t.txt"), "t.ROL"),
                                       ("~/songs/T.TXT", os.path.join(songs, "t.txt"), "T.ROL")):
            with self.subTest(name=name):
                with open(os.path.join(songs, "t.txt"), "w") as f:
                    f.write("*Q 1 2 3 4\n")
                # The input and output directories would lead elsewhere: a path is used alone.
                t, menu = self.start(config_bytes("elsewhere", "elsewhere", editor, "", ""),
                                     {"HOME": self.dir})
                t.type("1")
                t.wait("the name prompt", lambda: "Enter new name of source file" in "\n".join(t.screen()))
                t.type(name)
                t.keys("Enter")
                t.wait("the menu", lambda: t.screen() == menu)
                t.type("2")
                t.wait("the editor", lambda: t.screen()[0] == "editing " + editor_sees)
                t.keys("Enter")
                t.wait("the menu", lambda: t.screen() == menu)
                t.type("3")
                t.wait("the build", lambda: t.screen()[21] == "No errors detected")
                t.keys("Enter")
                t.wait("the menu", lambda: t.screen() == menu)
                self.assertEqual(sorted(os.listdir(songs)), [rol, "t.txt"])
                os.unlink(os.path.join(songs, rol))
                t.type("9")
                t.wait("the end", lambda: exit_status(self.status_file) is not None)
                os.unlink(self.status_file)


if __name__ == "__main__":
    unittest.main()
