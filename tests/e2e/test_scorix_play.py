"""scorix-play: finds the song and the bank as a DOS user names them, plays
without touching the user's folder (and without adplay), and fails loudly."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rolaudio  # noqa: E402

# 16 ticks at 4 ticks a beat and 120 beats a minute: 2.0 s.
SONG = rolaudio.simple_rol([(60, 4), (64, 4), (67, 4), (72, 4)])
SONG_SECONDS = 2.0
AUDIBLE = 0.001


def bank_without_piano():
    """A valid bank whose one instrument is not piano1: a song that uses
    piano1 plays silence with it."""
    header = struct.pack("<BB6sHHii8s", 1, 0, b"ADLIB-", 1, 1, 28, 40, bytes(8))
    entry = struct.pack("<HB9s", 0, 1, b"other1")
    return header + entry + bytes([0, 0]) + bytes(26) + bytes(2)


class ScorixPlay(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="scorix-play-test.")
        self.addCleanup(shutil.rmtree, self.dir)
        self.tmpdir = os.path.join(self.dir, "tmp")
        os.mkdir(self.tmpdir)
        self.env = dict(os.environ, TMPDIR=self.tmpdir)
        self.songs = os.path.join(self.dir, "Songs")
        os.mkdir(self.songs)
        self.write("Songs/SONG.ROL", SONG)
        self.wav = os.path.join(self.dir, "out.wav")

    def write(self, rel, blob):
        with open(os.path.join(self.dir, rel), "wb") as f:
            f.write(blob)

    def play(self, song, env=None, cwd=None, options=()):
        return rolaudio.play(song, self.wav, cwd=cwd or self.dir, env=env or self.env,
                             options=options)

    def assert_plays_song(self, proc, audible=True):
        self.assertEqual(proc.returncode, 0, proc.stderr)
        stat = rolaudio.sox_stat(self.wav)
        self.assertGreaterEqual(stat["length"], SONG_SECONDS - rolaudio.TOLERANCE)
        self.assertLessEqual(stat["length"], SONG_SECONDS + rolaudio.BLOCK_SLACK
                             + rolaudio.TOLERANCE)
        if audible:
            self.assertGreater(stat["rms"], AUDIBLE)
        else:
            self.assertEqual(stat["rms"], 0.0)

    def test_finds_the_song_in_any_letter_case_and_with_backslashes(self):
        cases = ["Songs/SONG.ROL", "songs/song.rol", "Songs\\SONG.rol",
                 "./SONGS/Song.Rol", os.path.join(self.dir, "songs", "Song.rol")]
        for given in cases:
            with self.subTest(given=given):
                self.assert_plays_song(self.play(given))

    def test_output_option_writes_the_wav(self):
        for args in (["-o", self.wav], [f"--output={self.wav}"], [f"-o{self.wav}"]):
            with self.subTest(args=args):
                env = {k: v for k, v in self.env.items() if k != "SCORIX_PLAY_WAV"}
                proc = subprocess.run([rolaudio.SCORIX_PLAY, *args, "Songs/SONG.ROL"], cwd=self.dir, env=env,
                                      capture_output=True, text=True, timeout=120)
                self.assert_plays_song(proc)
                os.unlink(self.wav)

    def test_without_a_sound_device_one_line_names_the_wav_file(self):
        try:
            with open("/proc/asound/cards") as f:
                if any(line[:4].strip().isdigit() for line in f):
                    self.skipTest("this machine has a sound card")
        except OSError:
            pass
        env = {k: v for k, v in self.env.items() if k != "SCORIX_PLAY_WAV"}
        env["XDG_RUNTIME_DIR"] = self.dir  # no sound server's socket in it
        proc = subprocess.run([rolaudio.SCORIX_PLAY, "Songs/SONG.ROL"], cwd=self.dir, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        self.assertEqual(proc.returncode, 1)
        # One line, which names the way out.
        self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)
        self.assertTrue(proc.stderr.startswith("scorix-play: no sound device"), proc.stderr)
        self.assertIn("scorix-play -o FILE.wav", proc.stderr)
        self.assertIn("SCORIX_PLAY_WAV", proc.stderr)

    def test_bank_beside_the_song_in_any_case_comes_before_the_default(self):
        # Without a bank beside it the song plays with the default bank...
        self.assert_plays_song(self.play("Songs/SONG.ROL"))
        # ...and with one it plays with that bank, here a bank without piano1.
        self.write("Songs/STANDARD.BNK", bank_without_piano())
        self.assert_plays_song(self.play("Songs/SONG.ROL", options=rolaudio.EXACT_SILENCE),
                               audible=False)

    def test_leaves_the_users_folder_and_no_temporary_folder_behind(self):
        before = sorted(os.listdir(self.songs))
        self.assert_plays_song(self.play("songs/song.rol"))
        self.assertEqual(sorted(os.listdir(self.songs)), before)
        self.assertEqual(os.listdir(self.tmpdir), [])

    def test_installed_player_uses_the_installed_bank(self):
        prefix = os.path.join(self.dir, "prefix")
        proc = subprocess.run(["cmake", "--install", rolaudio.BIN_DIR, "--prefix", prefix],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        for rel in ("bin/scorix", "bin/scorix-build", "bin/scorix-play",
                    "share/scorix/standard.bnk", "share/scorix/FREEDOOM-LICENSE"):
            self.assertTrue(os.path.isfile(os.path.join(prefix, rel)), rel)
        self.assertTrue(os.access(os.path.join(prefix, "bin/scorix-play"), os.X_OK))
        proc = subprocess.run([os.path.join(prefix, "bin/scorix-play"), "Songs/SONG.ROL"],
                              cwd=self.dir, env=dict(self.env, SCORIX_PLAY_WAV=self.wav),
                              capture_output=True, text=True, timeout=120)
        self.assert_plays_song(proc)

    def path_without_adplay(self):
        """A PATH with every program of ours but adplay."""
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        for entry in os.environ.get("PATH", "").split(os.pathsep):
            if not os.path.isdir(entry):
                continue
            for name in os.listdir(entry):
                target = os.path.join(entry, name)
                link = os.path.join(bin_dir, name)
                if name != "adplay" and not os.path.lexists(link) and os.access(target, os.X_OK):
                    os.symlink(target, link)
        return bin_dir

    def test_plays_without_adplay(self):
        env = dict(self.env, PATH=self.path_without_adplay())
        self.assert_plays_song(self.play("Songs/SONG.ROL", env=env))

    def test_help_and_version_go_to_standard_output(self):
        for option, text in (("--help", "usage: scorix-play"), ("--version", "scorix-play (Scorix) ")):
            with self.subTest(option):
                proc = subprocess.run([rolaudio.SCORIX_PLAY, option], capture_output=True,
                                      text=True, timeout=60)
                self.assertEqual((proc.returncode, proc.stderr), (0, ""))
                self.assertIn(text, proc.stdout)

    def test_failures_are_reported_with_a_non_zero_exit(self):
        lone = os.path.join(self.dir, "lone")
        os.mkdir(lone)
        shutil.copy(rolaudio.SCORIX_PLAY, lone)   # no build tree, no install beside it
        self.write("Songs/junk.rol", b"not a song at all")
        cases = [
            # (what, program, arguments, PATH, exit status, message)
            ("no argument", rolaudio.SCORIX_PLAY, [], None, 2, "usage: scorix-play"),
            ("two arguments", rolaudio.SCORIX_PLAY, ["a", "b"], None, 2, "usage: scorix-play"),
            ("missing song", rolaudio.SCORIX_PLAY, ["Songs/NONE.ROL"], None, 1,
             "no such song: Songs/NONE.ROL"),
            ("no bank anywhere", os.path.join(lone, "scorix-play"), ["Songs/SONG.ROL"], None, 1,
             "no instrument bank"),
            ("not a ROL file", rolaudio.SCORIX_PLAY, ["Songs/junk.rol"], None, 1,
             "cannot read Songs/junk.rol as a ROL song"),
            ("unknown option", rolaudio.SCORIX_PLAY, ["--bogus", "Songs/SONG.ROL"], None, 2,
             "unknown option: --bogus"),
            ("bad voice list", rolaudio.SCORIX_PLAY, ["--solo", "1,x", "Songs/SONG.ROL"], None, 2,
             "not a list of voices"),
            ("no emulator of that name", rolaudio.SCORIX_PLAY, ["-e", "opl9", "Songs/SONG.ROL"],
             None, 2, "no emulator opl9"),
            ("label without a source", rolaudio.SCORIX_PLAY, ["--from", "M12", "Songs/SONG.ROL"],
             None, 1, "a measure label needs the song's source"),
            ("bar past the end", rolaudio.SCORIX_PLAY, ["--from", "9", "Songs/SONG.ROL"], None, 1,
             "the song ends before bar 9"),
        ]
        for what, program, args, path, status, message in cases:
            with self.subTest(what):
                if os.path.exists(self.wav):
                    os.remove(self.wav)
                env = dict(self.env, SCORIX_PLAY_WAV=self.wav)
                if path:
                    env["PATH"] = path
                proc = subprocess.run([os.path.abspath(program)] + args, cwd=self.dir, env=env,
                                      capture_output=True, text=True, timeout=120)
                self.assertEqual(proc.returncode, status, proc.stderr)
                self.assertIn(message, proc.stderr)
                self.assertFalse(os.path.exists(self.wav))
                self.assertEqual(os.listdir(self.tmpdir), [])


if __name__ == "__main__":
    unittest.main()
