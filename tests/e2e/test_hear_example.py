"""The README's way to hear a song, in a real terminal (tmux): from an empty
folder, set the player to scorix-play, name an example, press 3 and 5. The
player renders the song (SCORIX_PLAY_WAV in the pane's environment) and the
sound lasts what the built .ROL file says."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rolaudio  # noqa: E402

SCORIX = os.path.abspath(os.path.join(rolaudio.BIN_DIR, "scorix"))
WAIT_SECONDS = 30
EXAMPLE = "ode.txt"


class Pane:
    """Scorix in an 80 x 25 pane of a private tmux server."""

    def __init__(self, cwd, env):
        # A server of its own for every pane: a new one on the name of one just killed may find it
        # still going away, and fail to start.
        self.socket = "scorix-hear-" + uuid.uuid4().hex[:12]
        self.tmux("-f", "/dev/null", "new-session", "-d", "-s", "s", "-x", "80", "-y", "25",
                  "-c", cwd, *["-e%s=%s" % kv for kv in env.items()], SCORIX)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), check=True,
                              capture_output=True, text=True).stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)

    def rows(self):
        return [line.rstrip() for line in self.tmux("capture-pane", "-p", "-t", "s").split("\n")]

    def row(self, n):
        rows = self.rows()
        return rows[n - 1] if n <= len(rows) else ""

    def type(self, text):
        self.tmux("send-keys", "-t", "s", "-l", text)

    def enter(self):
        self.tmux("send-keys", "-t", "s", "Enter")

    def wait(self, what, condition):
        deadline = time.monotonic() + WAIT_SECONDS
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError("waited in vain for %s; the screen:\n%s"
                                     % (what, "\n".join(self.rows())))
            time.sleep(0.02)

    def wait_menu(self):
        self.wait("the menu", lambda: "Enter option:" in self.row(19))


class HearExample(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="scorix-hear.")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.folder = os.path.join(self.dir, "empty")
        os.mkdir(self.folder)
        self.examples = os.path.join(rolaudio.SOURCE_DIR, "examples")
        if len(self.examples) > 120:    # the defaults screen takes 126 characters
            self.examples = shutil.copytree(self.examples, os.path.join(self.dir, "ex"))
        self.wav = os.path.join(self.dir, "heard.wav")
        self.pane = Pane(self.folder, {"SCORIX_PLAY_WAV": self.wav})
        self.addCleanup(self.pane.close)

    def test_build_and_play_an_example_from_the_menu(self):
        p = self.pane
        p.wait_menu()
        p.type("4")
        for title, answer in (("Input directory is", self.examples),
                              ("Output directory is", ""),
                              ("Current default editor is", ""),
                              ("Current player is", os.path.abspath(rolaudio.SCORIX_PLAY))):
            p.wait(title, lambda: p.row(1) == title)
            p.type(answer)
            p.enter()
        p.wait_menu()
        p.type("1")
        p.wait("the file name", lambda: p.row(10).startswith("Enter new name of source file"))
        p.type(EXAMPLE)
        p.enter()
        p.wait_menu()
        p.type("3")
        p.wait("the build", lambda: p.row(22) == "No errors detected")
        p.type(" ")
        p.wait_menu()
        self.assertFalse(os.path.exists(self.wav))
        p.type("5")
        # The menu comes back when the player has ended.
        p.wait("the song rendered", lambda: os.path.exists(self.wav) and
               "Enter option:" in p.row(19))

        roles = [n for n in os.listdir(self.folder) if n.lower() == "ode.rol"]
        self.assertEqual(len(roles), 1, os.listdir(self.folder))
        self.assertEqual(sorted(n.lower() for n in os.listdir(self.folder)), ["ode.rol", "tonix.cfg"])
        rol = rolaudio.read_rol(os.path.join(self.folder, roles[0]))
        expected = sum(rol.tick_seconds())
        stat = rolaudio.sox_stat(self.wav)
        self.assertGreaterEqual(stat["length"], expected - rolaudio.TOLERANCE)
        self.assertLessEqual(stat["length"], expected + rolaudio.BLOCK_SLACK + rolaudio.TOLERANCE)
        self.assertGreater(stat["rms"], 0.001)
        p.type("9")

    def test_a_player_failure_stays_on_the_screen_until_enter(self):
        p = self.pane
        p.wait_menu()
        p.type("4")
        for title, answer in (("Input directory is", ""), ("Output directory is", ""),
                              ("Current default editor is", ""),
                              ("Current player is", os.path.abspath(rolaudio.SCORIX_PLAY))):
            p.wait(title, lambda: p.row(1) == title)
            p.type(answer)
            p.enter()
        p.wait_menu()
        p.type("1")
        p.wait("the file name", lambda: p.row(10).startswith("Enter new name of source file"))
        p.type("unbuilt.txt")
        p.enter()
        p.wait_menu()
        p.type("5")    # nothing was built
        p.wait("the message", lambda: p.rows()[:3] == [
            "Playing %15s" % "unbuilt.rol", "scorix-play: no such song: ./unbuilt.rol",
            "Press Enter to continue."])
        p.enter()
        p.wait_menu()
        self.assertFalse(os.path.exists(self.wav))


if __name__ == "__main__":
    unittest.main()
