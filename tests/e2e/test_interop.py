"""The example songs, built with scorix-build and played by a real ROL
reader (adplay, through scorix-play): they last what their ticks and tempo
say, they sound, every drum of the groove sounds on its own voice, and an
instrument change changes the sound from its tick on."""
import glob
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rolaudio  # noqa: E402

EXAMPLES = sorted(glob.glob(os.path.join(rolaudio.SOURCE_DIR, "examples", "*.scx")))
AUDIBLE = 0.001
DRUM_VOICES = range(6, 11)      # bass drum, snare, tom, cymbal, hi-hat


class Examples(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="scorix-interop.")
        cls.roles = rolaudio.build_examples(cls.dir)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def render(self, rol_path, blob=None, tag="", options=()):
        """Render the song (or the bytes blob in its place) to a WAV."""
        if blob is not None:
            rol_path = os.path.join(self.dir, "%s%s.rol" % (os.path.basename(rol_path), tag))
            with open(rol_path, "wb") as f:
                f.write(blob)
        wav = rol_path + tag + ".wav"
        proc = rolaudio.play(rol_path, wav, options=options)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return wav

    def song(self, stem):
        proc, path = self.roles[stem]
        self.assertEqual((proc.returncode, proc.stderr), (0, ""), "%s does not build cleanly" % stem)
        return path, rolaudio.read_rol(path)

    def test_there_are_examples(self):
        self.assertGreaterEqual(len(EXAMPLES), 4)

    def test_each_example_builds_cleanly_and_plays_its_length(self):
        for stem in self.roles:
            with self.subTest(stem):
                path, rol = self.song(stem)
                self.assertGreater(rol.total_ticks(), 0)
                self.assertLessEqual(rol.ticks_per_beat, rolaudio.MAX_TICK_BEAT,
                                     "AdPlug would play it slower than written")
                expected = sum(rol.tick_seconds())
                stat = rolaudio.sox_stat(self.render(path))
                self.assertGreaterEqual(stat["length"], expected - rolaudio.TOLERANCE)
                self.assertLessEqual(stat["length"],
                                     expected + rolaudio.BLOCK_SLACK + rolaudio.TOLERANCE)
                self.assertGreater(stat["rms"], AUDIBLE)

    def percussive_songs(self):
        songs = [(stem,) + self.song(stem) for stem in self.roles]
        songs = [s for s in songs if s[2].mode == 0]
        self.assertTrue(songs, "no example in percussive mode")
        return songs

    def test_each_drum_of_the_percussive_example_sounds_alone(self):
        for stem, path, rol in self.percussive_songs():
            silent = rolaudio.sox_stat(self.render(path, rol.silenced(set()), "-silent",
                                                   rolaudio.EXACT_SILENCE))
            self.assertLess(silent["rms"], AUDIBLE / 10)
            for v in DRUM_VOICES:
                with self.subTest(stem=stem, voice=v + 1):
                    self.assertTrue(any(n for n, _t, _o in rol.voices[v]["notes"]),
                                    "the drum voice has no notes")
                    alone = rolaudio.sox_stat(self.render(path, rol.silenced({v}), "-v%d" % v))
                    self.assertGreater(alone["rms"], AUDIBLE)

    def test_an_instrument_change_changes_the_sound_from_its_tick_on(self):
        changes = []
        for stem in self.roles:
            path, rol = self.song(stem)
            for v, voice in enumerate(rol.voices_read()):
                events = voice["instruments"]
                if len(events) > 1 and events[1][1].lower() != events[0][1].lower():
                    changes.append((stem, path, rol, v, events))
                    break
        self.assertTrue(changes, "no example changes an instrument")
        for stem, path, rol, v, events in changes:
            with self.subTest(stem=stem, voice=v + 1):
                first, (tick, _name, offset) = events[0][1], events[1]
                # The voice alone, and the same with its change undone.
                alone = rolaudio.Rol(rol.silenced({v}))
                undone = alone.with_changes([(offset, first.encode("latin-1").ljust(9, b"\0"))])
                a = rolaudio.channel_samples(self.render(path, alone.blob, "-v%d" % v))
                b = rolaudio.channel_samples(self.render(path, undone, "-v%d-undone" % v))
                self.assertEqual(len(a), len(b))
                at = int(rol.seconds_at(tick) * rolaudio.RATE)
                window = 2 * rolaudio.RATE
                before = rms([x - y for x, y in zip(a[:at - 512], b[:at - 512])])
                after = rms([x - y for x, y in zip(a[at:at + window], b[at:at + window])])
                self.assertEqual(before, 0.0, "the sound differs before the change")
                self.assertGreater(rms(a[at:at + window]), 0, "the voice is silent after the change")
                self.assertGreater(after, 0.3 * rms(a[at:at + window]),
                                   "the change to %s at tick %d is not heard" % (events[1][1], tick))


def rms(samples):
    return (sum(x * x for x in samples) / max(1, len(samples))) ** 0.5


if __name__ == "__main__":
    unittest.main()
