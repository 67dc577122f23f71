"""scorix-play's own sound against adplay's, and what it plays of a song:
bars by number and by label, solo and mute, the progress line in a real
terminal, and the message when there is no sound device."""
import math
import operator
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

EXAMPLES = ("ode", "minuet", "round", "groove")
WOODY = ("-e", "woody")          # adplay's default emulator, so both sides render alike
ENVELOPE_WINDOW = 0.010          # seconds
ENVELOPE_SECONDS = 30            # as much as the loudness is compared over


def samples(wav):
    return rolaudio.channel_samples(wav)


def envelope(x):
    """The loudness of each 10 ms window."""
    n = int(ENVELOPE_WINDOW * rolaudio.RATE)
    x = x[:ENVELOPE_SECONDS * rolaudio.RATE]
    squares = list(map(operator.mul, x, x))
    return [math.sqrt(sum(squares[i:i + n]) / n) for i in range(0, len(x) - n + 1, n)]


def correlation(a, b):
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    return cov / math.sqrt(sum((x - ma) ** 2 for x in a) * sum((y - mb) ** 2 for y in b))


def midi_pitch(x, start, length):
    """The note (69 = A 440 Hz) among 24 to 108 whose frequency is strongest in a window: the
    Goertzel filter, a DFT at one frequency, run at the frequency of each note."""
    a = int(start * rolaudio.RATE)
    window = x[a:a + int(length * rolaudio.RATE)]
    n = len(window)
    hann = [0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1)) for i in range(n)]
    window = [v * h for v, h in zip(window, hann)]

    def power(note):
        coeff = 2 * math.cos(2 * math.pi * 440.0 * 2 ** ((note - 69) / 12) / rolaudio.RATE)
        s1 = s2 = 0.0
        for v in window:
            s1, s2 = v + coeff * s1 - s2, s1
        return s1 * s1 + s2 * s2 - coeff * s1 * s2
    return max(range(24, 109), key=power)


def sounding_notes(rol, voice, first_tick=0, end_tick=None, count=3, min_ticks=8):
    """Up to count (number, start tick, ticks) of a voice's notes within [first_tick, end_tick)."""
    out, tick = [], 0
    for number, ticks, _offset in rol.voices[voice]["notes"]:
        if number and ticks >= min_ticks and tick >= first_tick and (end_tick is None or tick < end_tick):
            out.append((number, tick, ticks))
        tick += ticks
    return out[:count]


class Player(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="scorix-player.")
        cls.rol = {}
        for stem, (proc, path) in rolaudio.build_examples(cls.dir, EXAMPLES).items():
            assert proc.returncode == 0, proc.stderr
            cls.rol[stem] = rolaudio.read_rol(path)
        # adplay reads the bank only under this name beside the song.
        shutil.copy(os.path.join(rolaudio.SOURCE_DIR, "data", "standard.bnk"),
                    os.path.join(cls.dir, "standard.bnk"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def song(self, stem):
        return os.path.join(self.dir, stem + ".ROL")

    def render(self, stem, *options, blob=None):
        """Samples of scorix-play's WAV of the song (or of the bytes blob in its place)."""
        path = self.song(stem)
        tag = "-".join(os.path.basename(o).strip("-") for o in options)
        if blob is not None:
            path = os.path.join(self.dir, "%s-%s.rol" % (stem, tag))
            with open(path, "wb") as f:
                f.write(blob)
        wav = os.path.join(self.dir, "%s-%s.wav" % (stem, tag))
        proc = subprocess.run([rolaudio.SCORIX_PLAY, "-o", wav, *options, path],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual((proc.returncode, proc.stderr), (0, ""))
        return samples(wav)

    def adplay(self, stem):
        wav = os.path.join(self.dir, stem + "-adplay.wav")
        subprocess.run(["adplay", "-O", "disk", "-d", wav, "--mono", self.song(stem)],
                       check=True, capture_output=True, timeout=120)
        return samples(wav)

    def assert_pitches(self, x, rol, voice, notes, offset_seconds=0.0):
        for number, tick, ticks in notes:
            start = rol.seconds_at(tick) - offset_seconds
            length = rol.seconds_at(tick + ticks) - rol.seconds_at(tick)
            with self.subTest(voice=voice + 1, note=number, tick=tick):
                self.assertEqual(midi_pitch(x, start + 0.25 * length, 0.5 * length), number)

    def test_each_example_sounds_as_adplay_renders_it(self):
        for stem in EXAMPLES:
            with self.subTest(stem):
                rol = self.rol[stem]
                ours = self.render(stem, *WOODY)
                # The length the ticks and tempo give, and the loudness over time of adplay's render.
                expected = sum(rol.tick_seconds())
                self.assertAlmostEqual(len(ours) / rolaudio.RATE, expected, delta=rolaudio.TOLERANCE)
                self.assertGreater(correlation(envelope(ours), envelope(self.adplay(stem))), 0.95)
                # The default emulator (Nuked, nine times slower to render) follows the same envelope.
                if stem == "minuet":
                    self.assertGreater(correlation(envelope(self.render(stem)), envelope(ours)), 0.8)

    def test_a_voice_alone_sounds_at_its_written_notes(self):
        rol = self.rol["ode"]
        for voice in (0, 1):
            x = self.render("ode", *WOODY, "--solo", str(voice + 1))
            self.assert_pitches(x, rol, voice, sounding_notes(rol, voice))

    def test_solo_and_mute_leave_exactly_the_voices_asked_for(self):
        rol = self.rol["minuet"]
        melody_only = self.render("minuet", *WOODY, blob=rol.silenced({0}))
        self.assertGreater(max(abs(v) for v in melody_only), 1000)
        for options in (("--solo", "1"), ("--mute", "2"), ("--solo", "1,2", "--mute", "2")):
            with self.subTest(options):
                self.assertTrue(self.render("minuet", *WOODY, *options) == melody_only)

    def test_bars_by_number_and_by_label(self):
        rol = self.rol["ode"]
        bar = rol.ticks_per_beat * rol.beats_per_measure
        full = self.render("ode", *WOODY, "--solo", "1")
        source = os.path.join(rolaudio.SOURCE_DIR, "examples", "ode.scx")
        cases = [(("--from", "3", "--to", "4"), 2 * bar, 4 * bar),
                 (("--from", "M3", "--to", "M4", "--source", source), 2 * bar, 4 * bar),
                 # The coda's M17 follows 16 bars and the repeats of parts A, C and B: bar 29.
                 (("--source", source, "--from", "M17"), 28 * bar, 29 * bar),
                 (("--from", "5"), 4 * bar, rol.total_ticks()),
                 (("--to", "2"), 0, 2 * bar)]
        for options, first, end in cases:
            with self.subTest(options):
                x = self.render("ode", *WOODY, "--solo", "1", *options)
                seconds = rol.seconds_at(end) - rol.seconds_at(first)
                self.assertAlmostEqual(len(x) / rolaudio.RATE, seconds, delta=rolaudio.TOLERANCE)
                self.assert_pitches(x, rol, 0, sounding_notes(rol, 0, first, end, count=2),
                                    rol.seconds_at(first))
                # Like the same bars of the whole song; a note tied into the first bar starts afresh.
                at = int(rol.seconds_at(first) * rolaudio.RATE)
                self.assertGreater(correlation(envelope(x), envelope(full[at:])), 0.8)

    def test_progress_line_on_a_terminal_and_quiet_without(self):
        env = {"SDL_AUDIODRIVER": "dummy"}
        term = tmuxterm.Terminal(self.dir, rolaudio.SCORIX_PLAY, "--from", "3", "--loop",
                                 self.song("ode"), env=env)
        try:
            pid = int(term.tmux("display-message", "-p", "-t", "t:0", "#{pane_pid}").strip())
            term.wait("the progress line", lambda: re.search(
                r"0:0\d / 1:09  bar [34]  \[#+-+\]", "\n".join(term.screen())))
            term.keys("C-c")
            term.wait("Ctrl+C to end the loop", lambda: not os.path.exists("/proc/%d" % pid))
        finally:
            term.close()
        proc = subprocess.run([rolaudio.SCORIX_PLAY, "--from", "3", "--to", "3", self.song("ode")],
                              env=dict(os.environ, **env), capture_output=True, text=True,
                              timeout=60)
        self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, "", ""))

    def test_a_failure_on_a_terminal_waits_for_enter(self):
        term = tmuxterm.Terminal(self.dir, rolaudio.SCORIX_PLAY, "NONE.ROL")
        try:
            pid = int(term.tmux("display-message", "-p", "-t", "t:0", "#{pane_pid}").strip())
            term.wait_line("scorix-play: no such song: NONE.ROL")
            term.wait_line("Press Enter to continue.")
            time.sleep(0.2)
            self.assertTrue(os.path.exists("/proc/%d" % pid), "it did not wait")
            term.enter()
            term.wait("the player to end on Enter", lambda: not os.path.exists("/proc/%d" % pid))
        finally:
            term.close()

    def test_without_a_sound_device_one_line_names_the_wav_output(self):
        cases = [("an ALSA device that is not there",
                  dict(os.environ, SDL_AUDIODRIVER="alsa", AUDIODEV="scorix_no_such_device")),
                 ("the machine as it is", dict(os.environ))]
        for what, env in cases:
            with self.subTest(what):
                proc = subprocess.run([rolaudio.SCORIX_PLAY, "--to", "1", self.song("ode")],
                                      env=env, capture_output=True, text=True, timeout=60,
                                      stdin=subprocess.DEVNULL)
                if what == "the machine as it is" and proc.returncode == 0:
                    self.skipTest("this machine has a sound device")
                self.assertEqual(proc.returncode, 1)
                lines = proc.stderr.splitlines()
                self.assertEqual(len(lines), 1, proc.stderr)
                self.assertIn("scorix-play: no sound device", lines[0])
                self.assertIn("scorix-play -o FILE.wav", lines[0])
                self.assertIn("SCORIX_PLAY_WAV", lines[0])


if __name__ == "__main__":
    unittest.main()
