"""The README's way to hear a song, in a real terminal (tmux): from an empty
folder, set the player to scorix-play, name an example, press 3 and 5. The
player renders the song (SCORIX_PLAY_WAV in the pane's environment) and the
sound lasts what the built .ROL file says."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rolaudio  # noqa: E402
from tmuxterm import Terminal  # noqa: E402

SCORIX = os.path.abspath(os.path.join(rolaudio.BIN_DIR, "scorix"))
WAIT_SECONDS = 30
EXAMPLE = "ode.scx"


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
        self.pane = Terminal(self.folder, SCORIX, env={"SCORIX_PLAY_WAV": self.wav}, timeout=WAIT_SECONDS)
        self.addCleanup(self.pane.close)

    def set_up_from_the_menu(self, input_dir, name):
        """As a user does: "Change defaults" with scorix-play as the player, then "Set file name"."""
        p = self.pane
        p.wait_menu()
        p.type("4")
        for title, answer in (("Input directory is", input_dir),
                              ("Output directory is", ""),
                              ("Current default editor is", ""),
                              ("Current player is", os.path.abspath(rolaudio.SCORIX_PLAY))):
            p.wait(title, lambda: p.row(1) == title)
            p.type(answer)
            p.enter()
        p.wait_menu()
        p.type("1")
        p.wait("the file name", lambda: p.row(10).startswith("Enter new name of source file"))
        p.type(name)
        p.enter()
        p.wait_menu()

    def test_build_and_play_an_example_from_the_menu(self):
        p = self.pane
        self.set_up_from_the_menu(self.examples, EXAMPLE)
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
        self.set_up_from_the_menu("", "unbuilt.txt")
        p.type("5")    # nothing was built
        p.wait("the message", lambda: p.screen()[:3] == [
            "Playing %15s" % "unbuilt.rol", "scorix-play: no such song: ./unbuilt.rol",
            "Press Enter to continue."])
        p.enter()
        p.wait_menu()
        self.assertFalse(os.path.exists(self.wav))


if __name__ == "__main__":
    unittest.main()
