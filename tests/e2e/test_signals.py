#!/usr/bin/env python3
"""Signals and crashing children in a real terminal (tmux): the terminal comes back as it was found,
a suspended program redraws its screen on resume, and a child that dies leaves the menu working."""

import os
import shutil
import signal
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxterm import SCORIX, Terminal, config_bytes, write_script  # noqa: E402

# The pane runs this: it notes the terminal's modes, runs the program (whose pid it writes down), and
# notes the modes again once the program is gone, then stays so the terminal can be looked at.
RUNNER = """\
ulimit -c 0
stty -g > before
sh -c 'echo $$ > scorix.pid; exec "$0"' "{scorix}"
echo "status=$?"
stty -g > after
exec sleep 600
"""

# As RUNNER, with job control, so the program can really be stopped: once it is, the runner notes the
# modes, waits for a line (the test's cue) and brings the program back with fg.
SUSPEND_RUNNER = """\
set -m
stty -g > before
sh -c 'echo $$ > scorix.pid; exec "$0"' "{scorix}"
stty -g > during
echo "stopped=$?"
read cue
fg
echo "status=$?"
stty -g > after
exec sleep 600
"""


class Pane(Terminal):
    """A terminal running a shell script in a directory, and the files that script leaves there."""

    def __init__(self, cwd, script):
        self.cwd = cwd
        with open(os.path.join(cwd, "run.sh"), "w") as f:
            f.write(script.format(scorix=SCORIX))
        super().__init__(cwd, "sh run.sh")

    def screen_with_attributes(self):
        return self.tmux("capture-pane", "-p", "-e", "-t", "t:0")

    def flags(self):
        """What the terminal was left in: alternate screen, cursor shown, keypad modes."""
        names = ("alternate_on", "cursor_flag", "keypad_flag", "keypad_cursor_flag")
        values = self.tmux("display-message", "-p", "-t", "t:0", " ".join("#{%s}" % n for n in names))
        return dict(zip(names, values.split()))

    def file(self, name):
        path = os.path.join(self.cwd, name)
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read()

    def wait_text(self, text):
        self.wait_for(lambda s: any(text in line for line in s), repr(text))

    def wait_screen(self, lines):
        self.wait_for(lambda s: s == lines, "the screen drawn again")

    def pid(self):
        self.wait("the program's pid", lambda: (self.file("scorix.pid") or "").strip())
        return int(self.file("scorix.pid"))


class SignalTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="scorix-signals-")
        with open(os.path.join(self.dir, "tonix.cfg"), "wb") as f:
            f.write(config_bytes(".", ".", os.path.join(self.dir, "editor.sh"), "SONG.TXT"))
        with open(os.path.join(self.dir, "SONG.TXT"), "w") as f:
            f.write("Q1 2 3 4\n")
        self.panes = []

    def tearDown(self):
        for pane in self.panes:
            pane.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, script=RUNNER):
        pane = Pane(self.dir, script)
        self.panes.append(pane)
        pane.wait_text("Enter option:")
        return pane

    def expect_terminal_restored(self, pane):
        """Modes as before the program ran, the normal screen, the cursor shown, plain colours."""
        pane.wait("the runner to note the modes", lambda: pane.file("after"))
        self.assertEqual(pane.file("after"), pane.file("before"))
        self.assertEqual(pane.flags(), {"alternate_on": "0", "cursor_flag": "1", "keypad_flag": "0",
                                        "keypad_cursor_flag": "0"})
        status_line = [line for line in pane.screen_with_attributes().split("\n") if "status=" in line]
        self.assertEqual(len(status_line), 1)
        self.assertNotIn("\x1b[", status_line[0], "the shell's text is drawn in the program's colours")

    def expect_menu_working_to_the_end(self, pane, menu):
        """A command still runs and brings the menu back; 9 ends the program and the terminal is restored."""
        pane.keys("1")
        pane.wait_text("Enter new name of source file")
        pane.keys("Enter")
        pane.wait_screen(menu)
        pane.keys("9")
        pane.wait_text("status=0")
        self.expect_terminal_restored(pane)

    def write_editor(self, body):
        write_script(os.path.join(self.dir, "editor.sh"), body)

    def test_ending_signals_restore_the_terminal(self):
        # The crash signals too: the terminal comes back first, then the program dies of the signal.
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP,
                    signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGABRT):
            with self.subTest(signal=sig.name):
                pane = self.start()
                os.kill(pane.pid(), sig)
                pane.wait_text("status=")
                self.expect_terminal_restored(pane)
                pane.wait_text(f"status={128 + sig}")
                pane.close()
                for name in ("before", "after", "scorix.pid"):
                    os.remove(os.path.join(self.dir, name))

    def test_suspend_and_resume_redraw_the_menu(self):
        pane = self.start(SUSPEND_RUNNER)
        menu = pane.screen()
        os.kill(pane.pid(), signal.SIGTSTP)
        pane.wait_text("stopped=")
        # While it is stopped the terminal is the shell's again.
        self.assertEqual(pane.file("during"), pane.file("before"))
        self.assertEqual(pane.flags()["alternate_on"], "0")
        pane.keys("Enter")
        pane.wait_screen(menu)
        self.expect_menu_working_to_the_end(pane, menu)

    def test_a_crashing_child_leaves_the_program_working(self):
        cases = {
            "a crash": "touch ran\nkill -SEGV $$\n",
            # A child that leaves the terminal in modes of its own and dies with them.
            "a crash in raw mode": "touch ran\nstty raw -echo\nkill -SEGV $$\n",
        }
        for name, body in cases.items():
            with self.subTest(child=name):
                self.write_editor(body)
                pane = self.start()
                menu = pane.screen()
                pane.keys("2")
                pane.wait("the editor to run", lambda: pane.file("ran") is not None)
                pane.wait_screen(menu)
                self.expect_menu_working_to_the_end(pane, menu)
                pane.close()
                for file in ("before", "after", "scorix.pid", "ran"):
                    os.remove(os.path.join(self.dir, file))


if __name__ == "__main__":
    unittest.main()
