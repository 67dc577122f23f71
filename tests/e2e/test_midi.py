"""Songs that travel: the MIDI files of scorix-build --midi and scorix-rol2mid
read with mido and played with FluidSynth and the General MIDI soundfont, and
songs built with --bank played by adplay and found by adplugdb in a folder
that holds nothing else. What each MIDI file must hold is worked out here
from the .ROL, as the tests' own ROL reader (rolaudio) reads it."""
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rolaudio  # noqa: E402
from test_bank import readme_names  # noqa: E402

try:
    import mido
    import numpy
except ImportError:  # a Python of its own beside Debian's: use Debian's modules
    sys.path.append("/usr/lib/python3/dist-packages")
    import mido
    import numpy

EXAMPLES = sorted(glob.glob(os.path.join(rolaudio.SOURCE_DIR, "examples", "*.scx")))
ROL2MID = os.path.join(rolaudio.BIN_DIR, "scorix-rol2mid")
BANK = os.path.join(rolaudio.SOURCE_DIR, "data", "standard.bnk")
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
DRUM_KEYS = {6: 36, 7: 38, 8: 45, 9: 49, 10: 42}   # bass drum, snare, tom, cymbal, hi-hat
DRUM_CHANNEL = 9
MAX_TICK_BEAT = 60
# FluidSynth's player lingers about two seconds after the last event and then
# lets the voices die away (a crash cymbal for some seconds).
FLUID_TAIL = 8.0


def playable(events, end):
    """The leading events a ROL player reaches: times rising from 0, before the end."""
    out, previous = [], -1
    for event in events:
        if event[0] <= previous or event[0] >= end:
            break
        out.append(event)
        previous = event[0]
    return out


def tempo_us(rol, multiplier):
    tick_beat = min(MAX_TICK_BEAT, rol.ticks_per_beat)
    return round(60e6 * rol.ticks_per_beat / (tick_beat * rol.basic_tempo * multiplier))


def expected_midi(rol):
    """What the MIDI file of a ROL song must hold: notes (channel, key, start,
    length), tempos (tick, microseconds a beat), programs (channel, tick,
    program), and the number of tracks (the tempo track and a track for each
    voice that sounds)."""
    # The README names piano1 once before its table; the table's order is the programs'.
    programs_of = {name: p for p, name in enumerate(list(dict.fromkeys(readme_names()))[:128])}
    end = rol.total_ticks()
    notes, programs, tracks = [], [], 1
    for v, voice in enumerate(rol.voices_read()):
        drum = rol.mode == 0 and v in DRUM_KEYS
        start = 0
        for number, ticks, _offset in voice["notes"]:
            if start >= end:
                break
            if number != 0 and ticks > 0:
                key = DRUM_KEYS[v] if drum else min(107, max(12, number))
                notes.append((DRUM_CHANNEL if drum else v, key, start, min(start + ticks, end) - start))
            start += ticks
        sounds = any(n[0] == (DRUM_CHANNEL if drum else v) and (not drum or n[1] == DRUM_KEYS[v])
                     for n in notes)
        tracks += sounds
        if sounds and not drum:
            for time, name, _offset in playable(voice["instruments"], end):
                programs.append((v, time, programs_of[name.lower()]))
    tempos = playable(rol.tempos, end)
    first = tempos.pop(0)[1] if tempos and tempos[0][0] == 0 else 1.0
    tempo_list = [(0, tempo_us(rol, first))] + [(t, tempo_us(rol, m)) for t, m in tempos]
    return sorted(notes), tempo_list, sorted(programs), tracks


def read_midi(path):
    """The same three lists from a MIDI file, as mido reads it, and the velocities."""
    midi = mido.MidiFile(path)
    notes, tempos, programs, velocities = [], [], [], []
    for track in midi.tracks:
        tick, sounding = 0, {}
        for msg in track:
            tick += msg.time
            if msg.type == "set_tempo":
                tempos.append((tick, msg.tempo))
            elif msg.type == "program_change":
                programs.append((msg.channel, tick, msg.program))
            elif msg.type == "note_on" and msg.velocity > 0:
                sounding[(msg.channel, msg.note)] = tick
                velocities.append(msg.velocity)
            elif msg.type in ("note_off", "note_on"):
                start = sounding.pop((msg.channel, msg.note))
                notes.append((msg.channel, msg.note, start, tick - start))
    return midi, sorted(notes), tempos, sorted(programs), velocities


def samples(wav_path):
    with wave.open(wav_path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        data = numpy.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    return rate, data[::channels].astype(float) / 32768.0


def fundamental(window, rate):
    """The fundamental frequency of a window (harmonic product spectrum of 3)."""
    spectrum = numpy.abs(numpy.fft.rfft(window * numpy.hanning(len(window)), 8 * len(window)))
    product = spectrum.copy()
    for h in (2, 3):
        product[:len(spectrum) // h] *= spectrum[::h][:len(spectrum) // h]
    low = int(30 * len(spectrum) * 2 / rate)   # nothing of ours is below 30 Hz
    peak = low + int(numpy.argmax(product[low:len(spectrum) // 3]))
    return peak * rate / (2.0 * (len(spectrum) - 1))


def render(midi_path, wav_path):
    subprocess.run(["fluidsynth", "-ni", "-q", "-r", "44100", "-F", wav_path, SOUNDFONT, midi_path],
                   check=True, capture_output=True, timeout=120)


class MidiOfExamples(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="scorix-midi.")
        cls.songs = {}
        for source in EXAMPLES:
            proc = subprocess.run([rolaudio.SCORIX_BUILD, "--midi", "-o", cls.dir, source],
                                  capture_output=True, text=True, timeout=60)
            stem = os.path.basename(source).split(".")[0]
            cls.songs[stem] = (proc, os.path.join(cls.dir, stem + ".ROL"), os.path.join(cls.dir, stem + ".MID"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def test_every_event_as_the_rol_says(self):
        for stem, (proc, rol_path, mid_path) in self.songs.items():
            with self.subTest(stem):
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(proc.stderr, "")
                rol = rolaudio.read_rol(rol_path)
                notes, tempos, programs, tracks = expected_midi(rol)
                midi, got_notes, got_tempos, got_programs, velocities = read_midi(mid_path)
                self.assertEqual(midi.type, 1)
                self.assertEqual(midi.ticks_per_beat, rol.ticks_per_beat)
                self.assertEqual(len(midi.tracks), tracks)
                self.assertEqual(got_notes, notes)
                self.assertEqual(got_tempos, tempos)
                self.assertEqual(got_programs, programs)
                self.assertTrue(all(v > 0 for v in velocities))
                self.assertAlmostEqual(midi.length, sum(rol.tick_seconds()), delta=0.002)

    def test_drums_on_channel_10(self):
        _proc, rol_path, mid_path = self.songs["groove"]
        _midi, notes, _t, programs, _v = read_midi(mid_path)
        drum_keys = {n[1] for n in notes if n[0] == DRUM_CHANNEL}
        self.assertEqual(drum_keys, set(DRUM_KEYS.values()))
        self.assertNotIn(DRUM_CHANNEL, {p[0] for p in programs})

    def test_scorix_rol2mid_makes_the_same_file(self):
        for stem, (_proc, rol_path, mid_path) in self.songs.items():
            with self.subTest(stem):
                out = os.path.join(self.dir, stem + ".again.mid")
                proc = subprocess.run([ROL2MID, "-o", out, rol_path], capture_output=True, text=True, timeout=60)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                with open(out, "rb") as a, open(mid_path, "rb") as b:
                    self.assertEqual(a.read(), b.read())

    def test_fluidsynth_plays_as_long_and_in_tune(self):
        for stem, (_proc, rol_path, mid_path) in self.songs.items():
            with self.subTest(stem):
                rol = rolaudio.read_rol(rol_path)
                seconds = sum(rol.tick_seconds())
                wav = os.path.join(self.dir, stem + ".wav")
                render(mid_path, wav)
                rate, sound = samples(wav)
                length = len(sound) / rate
                self.assertGreaterEqual(length, seconds - rolaudio.BLOCK_SLACK)
                self.assertLessEqual(length, seconds + FLUID_TAIL)
                # The music goes on to the end the .ROL gives it, not to some other end.
                last = sound[int((seconds - 0.5) * rate):int((seconds - 0.05) * rate)]
                self.assertGreater(numpy.sqrt(numpy.mean(last ** 2)), 0.001)

                # Voice 1 alone: the pitch of its first notes, and of its last, at their times.
                midi = mido.MidiFile(mid_path)
                alone = mido.MidiFile(type=1, ticks_per_beat=midi.ticks_per_beat)
                alone.tracks = [midi.tracks[0], midi.tracks[1]]
                alone_path = os.path.join(self.dir, stem + ".voice1.mid")
                alone.save(alone_path)
                render(alone_path, wav)
                rate, sound = samples(wav)
                ticks = rol.tick_seconds()
                start, sounding = 0, []
                for number, length_ticks, _o in rol.voices[0]["notes"]:
                    if number != 0 and length_ticks > 0:
                        sounding.append((number, sum(ticks[:start]), sum(ticks[start:start + length_ticks])))
                    start += length_ticks
                for number, at, length in sounding[:3] + sounding[-1:]:
                    # A window in the note, after its attack, shorter than the note.
                    window = sound[int((at + 0.3 * length) * rate):int((at + 0.9 * length) * rate)]
                    self.assertGreater(len(window), 1024)
                    hz = fundamental(window, rate)
                    want = 440.0 * 2 ** ((number - 69) / 12.0)
                    self.assertAlmostEqual(hz / want, 1.0, delta=0.03,
                                           msg="note %d at %.2f s: %.1f Hz, want %.1f Hz" % (number, at, hz, want))


def other_rol():
    """A ROL file as other programs write them: their signature, filler and
    names in the track-name fields, an AdLib name of another bank, a tempo
    change, a pitch bend, and bytes after the last voice."""
    blob = bytearray(rolaudio.simple_rol([(60, 8), (0, 4), (67, 4)], instrument="CLAR1"))
    blob[4:44] = b"\\roll\\default".ljust(40, b"~")
    rol = rolaudio.Rol(bytes(blob))
    changes = []
    for voice in rol.voices:
        changes.append((voice["instruments"][0][2] - 2 - 2 - 15, b"Timbre 1 ~~~~~~"))
    blob = bytearray(rol.with_changes(changes))
    tempo_at = rolaudio.HEADER_SIZE
    blob = blob[:tempo_at] + struct.pack("<Hhfhf", 2, 0, 1.0, 8, 2.0) + blob[tempo_at + 8:]
    return bytes(blob) + b"\x00\xff" * 50


class ScorixRol2mid(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="scorix-rol2mid.")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_tool(self, *args):
        return subprocess.run([ROL2MID, *args], cwd=self.dir, capture_output=True, text=True, timeout=60)

    def test_a_rol_file_from_elsewhere(self):
        with open(os.path.join(self.dir, "SONG.ROL"), "wb") as f:
            f.write(other_rol())
        proc = self.run_tool("SONG.ROL")
        self.assertEqual((proc.returncode, proc.stderr), (0, ""))
        _midi, notes, tempos, programs, _v = read_midi(os.path.join(self.dir, "SONG.MID"))
        self.assertEqual(notes, [(0, 60, 0, 8), (0, 67, 12, 4)])
        self.assertEqual(tempos, [(0, 500000), (8, 250000)])
        self.assertEqual(programs, [(0, 0, 71)])   # CLAR1: the clarinet

    def test_an_instrument_without_program_is_named(self):
        with open(os.path.join(self.dir, "odd.rol"), "wb") as f:
            f.write(rolaudio.simple_rol([(60, 4)], instrument="zzz"))
        proc = self.run_tool("odd.rol")
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(proc.stderr, "odd.rol: warning: instrument zzz has no General MIDI program: program 1\n")
        self.assertTrue(os.path.exists(os.path.join(self.dir, "odd.mid")))

    def test_command_line(self):
        with open(os.path.join(self.dir, "SONG.ROL"), "wb") as f:
            f.write(rolaudio.simple_rol([(60, 4)]))
        with open(os.path.join(self.dir, "CUT.ROL"), "wb") as f:
            f.write(rolaudio.simple_rol([(60, 4)])[:300])
        # --help, --version and the usage errors are test_cli's.
        cases = [
            (["NONE.ROL"], 1, "", "NONE.ROL: error: Cannot read NONE.ROL: No such file or directory\n"),
            (["CUT.ROL"], 1, "", "CUT.ROL: error: the file ends inside the pitches of voice 1 (at byte 299)"),
            (["-o", "no/such/dir/x.mid", "SONG.ROL"], 1, "", "SONG.ROL: error: Cannot write no/such/dir/x.mid: No such file or directory\n"),
            (["-o", "out.mid", "SONG.ROL"], 0, "", ""),
        ]
        for args, status, out, err in cases:
            with self.subTest(args):
                proc = self.run_tool(*args)
                self.assertEqual(proc.returncode, status, proc.stderr)
                self.assertTrue(proc.stdout.startswith(out), proc.stdout)
                self.assertIn(err, proc.stderr)
                if not err:
                    self.assertEqual(proc.stderr, "")
        self.assertEqual(sorted(os.listdir(self.dir)), ["CUT.ROL", "SONG.ROL", "out.mid"])

    def test_a_backslash_is_part_of_the_name(self):
        # A folder x beside a file named x\song.ROL: a backslash read as a separator would look in x.
        os.mkdir(os.path.join(self.dir, "x"))
        os.mkdir(os.path.join(self.dir, "out"))
        with open(os.path.join(self.dir, "x\\song.ROL"), "wb") as f:
            f.write(rolaudio.simple_rol([(60, 4)]))
        for args, written in ((["x\\song.ROL"], "x\\song.MID"), (["-o", "out\\y.mid", "x\\song.ROL"], "out\\y.mid")):
            with self.subTest(args):
                proc = self.run_tool(*args)
                self.assertEqual((proc.returncode, proc.stderr), (0, ""))
                self.assertEqual(read_midi(os.path.join(self.dir, written))[1], [(0, 60, 0, 4)])
        self.assertEqual(os.listdir(os.path.join(self.dir, "x")) + os.listdir(os.path.join(self.dir, "out")), [])


class SongWithItsBank(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="scorix-bank.")
        self.song = os.path.join(self.dir, "song")
        self.elsewhere = os.path.join(self.dir, "elsewhere")
        os.mkdir(self.song)
        os.mkdir(self.elsewhere)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def build(self, *options):
        return subprocess.run([rolaudio.SCORIX_BUILD, *options, "-o", self.song,
                               os.path.join(rolaudio.SOURCE_DIR, "examples", "ode.scx")],
                              capture_output=True, text=True, timeout=60)

    def adplay(self):
        wav = os.path.join(self.elsewhere, "ode.wav")
        proc = subprocess.run(["adplay", "-O", "disk", "-d", wav, "--mono", "ode.ROL"], cwd=self.song,
                              capture_output=True, text=True, timeout=120)
        return proc, rolaudio.sox_stat(wav)

    def adplugdb(self):
        home = os.path.join(self.elsewhere, "home")
        os.makedirs(os.path.join(home, ".adplug"), exist_ok=True)
        return subprocess.run(["adplugdb", "add", "ode.ROL"], cwd=self.song, capture_output=True, text=True,
                              timeout=60, env=dict(os.environ, HOME=home))

    def test_players_find_the_bank_beside_the_song(self):
        proc = self.build()
        self.assertEqual(proc.returncode, 0, proc.stderr)
        played, stat = self.adplay()
        self.assertIn("unknown filetype", played.stderr)   # without a bank, nothing plays
        self.assertIn("unknown filetype", self.adplugdb().stderr)

        proc = self.build("--bank")
        self.assertEqual((proc.returncode, proc.stderr), (0, ""))
        self.assertEqual(sorted(os.listdir(self.song)), ["ode.ROL", "standard.bnk"])
        with open(os.path.join(self.song, "standard.bnk"), "rb") as a, open(BANK, "rb") as b:
            self.assertEqual(a.read(), b.read())
        played, stat = self.adplay()
        self.assertNotIn("unknown filetype", played.stderr)
        rol = rolaudio.read_rol(os.path.join(self.song, "ode.ROL"))
        self.assertAlmostEqual(stat["length"], sum(rol.tick_seconds()),
                               delta=rolaudio.TOLERANCE + rolaudio.BLOCK_SLACK)
        self.assertGreater(stat["rms"], 0.001)
        db = self.adplugdb()
        self.assertIn('added record, file type "Adlib Visual Composer"', db.stderr)

    def test_a_users_bank_is_never_replaced(self):
        for name in ("standard.bnk", "STANDARD.BNK"):
            with self.subTest(name):
                path = os.path.join(self.song, name)
                with open(path, "wb") as f:
                    f.write(b"the user's own bank")
                proc = self.build("--bank", "--midi")
                self.assertEqual((proc.returncode, proc.stderr), (0, ""))
                self.assertEqual(sorted(os.listdir(self.song)), sorted([name, "ode.MID", "ode.ROL"]))
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), b"the user's own bank")
                os.remove(path)

    def test_a_backslash_in_the_folder_is_part_of_its_name(self):
        # -o o\ut beside a folder o holding ut: the MIDI file and the bank go where the .ROL goes.
        literal = os.path.join(self.dir, "o\\ut")
        os.mkdir(literal)
        os.makedirs(os.path.join(self.dir, "o", "ut"))
        proc = subprocess.run([rolaudio.SCORIX_BUILD, "--midi", "--bank", "-o", "o\\ut",
                               os.path.join(rolaudio.SOURCE_DIR, "examples", "ode.scx")],
                              cwd=self.dir, capture_output=True, text=True, timeout=60)
        self.assertEqual((proc.returncode, proc.stderr), (0, ""))
        self.assertEqual(sorted(os.listdir(literal)), ["ode.MID", "ode.ROL", "standard.bnk"])
        self.assertEqual(os.listdir(os.path.join(self.dir, "o", "ut")), [])


if __name__ == "__main__":
    unittest.main()
