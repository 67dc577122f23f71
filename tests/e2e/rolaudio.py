"""Helpers for the playback tests: read .ROL files the way AdPlug does,
predict how long AdPlug plays them, render them with scorix-play and measure
the sound with sox.

The ROL reader here is independent of our writer on purpose: it follows the
byte layout and AdPlug's reading rules (adplug 2.3.3, src/rol.cpp), so that a
test compares what a real player would make of the file with the sound it
made.
"""
import glob
import os
import re
import struct
import subprocess
import wave

SOURCE_DIR = os.environ.get(
    "SCORIX_SOURCE_DIR",
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
BIN_DIR = os.environ.get("SCORIX_BIN_DIR", os.path.join(SOURCE_DIR, "build"))
SCORIX_PLAY = os.path.join(BIN_DIR, "scorix-play")
SCORIX_BUILD = os.path.join(BIN_DIR, "scorix-build")

RATE = 44100
BLOCK_SLACK = 512 / RATE      # adplay's disk writer renders in 512-sample blocks
TOLERANCE = 0.020             # seconds
MAX_TICK_BEAT = 60            # AdPlug plays at most 60 ticks a beat
HEADER_SIZE = 201
NAME_FIELD = 15


class Rol:
    """What AdPlug reads of a ROL file, with the byte offsets of the records
    so that a test can change a copy."""

    def __init__(self, blob):
        self.blob = blob
        major, minor = struct.unpack_from("<hh", blob, 0)
        if (major, minor) != (0, 4):
            raise ValueError("not a ROL file (version %d.%d)" % (major, minor))
        self.ticks_per_beat = struct.unpack_from("<H", blob, 44)[0]
        self.beats_per_measure = struct.unpack_from("<h", blob, 46)[0]
        self.mode = blob[53]
        self.voice_lengths = list(struct.unpack_from("<11h", blob, 54))
        self.basic_tempo = struct.unpack_from("<f", blob, 197)[0]
        pos = HEADER_SIZE
        count = struct.unpack_from("<H", blob, pos)[0]
        pos += 2
        self.tempos = [struct.unpack_from("<hf", blob, pos + 6 * i) for i in range(count)]
        pos += 6 * count
        self.voices = []
        for _ in range(11):
            voice, pos = self._voice(pos)
            self.voices.append(voice)
        self.end = pos

    def _voice(self, pos):
        blob = self.blob
        pos += NAME_FIELD
        total = struct.unpack_from("<h", blob, pos)[0]
        pos += 2
        notes = []        # (number, ticks, offset of the record)
        if total != 0:
            summed = 0
            while True:   # AdPlug reads records until their ticks reach the total
                number, ticks = struct.unpack_from("<hh", blob, pos)
                notes.append((number, ticks, pos))
                pos += 4
                summed += ticks
                if summed >= total:
                    break
        pos += NAME_FIELD
        count = struct.unpack_from("<H", blob, pos)[0]
        pos += 2
        instruments = []  # (time, name, offset of the name)
        for _ in range(count):
            time = struct.unpack_from("<h", blob, pos)[0]
            name = blob[pos + 2:pos + 11].split(b"\0")[0].decode("latin-1")
            instruments.append((time, name, pos + 2))
            pos += 14
        tracks = []
        for _ in range(2):   # volume, pitch
            pos += NAME_FIELD
            count = struct.unpack_from("<H", blob, pos)[0]
            pos += 2
            tracks.append([struct.unpack_from("<hf", blob, pos + 6 * i) for i in range(count)])
            pos += 6 * count
        return dict(total=total, notes=notes, instruments=instruments,
                    volumes=tracks[0], pitches=tracks[1]), pos

    def voices_read(self):
        """AdPlug reads 11 voices in percussive mode (0), else 9."""
        return self.voices[:11 if self.mode == 0 else 9]

    def total_ticks(self):
        return max([v["total"] for v in self.voices_read()] + [0])

    def tick_seconds(self):
        """The length of each tick of the song, in seconds: one tick per
        player update at min(60, tpb) * tempo * multiplier / 60 Hz, the
        multiplier changed by the next tempo event only when its time is the
        current tick (so events must be strictly increasing)."""
        tick_beat = min(MAX_TICK_BEAT, self.ticks_per_beat)
        multiplier, following, out = 1.0, 0, []
        for tick in range(self.total_ticks()):
            if following < len(self.tempos) and self.tempos[following][0] == tick:
                multiplier = self.tempos[following][1]
                following += 1
            out.append(60.0 / (tick_beat * self.basic_tempo * multiplier))
        return out

    def seconds_at(self, tick):
        return sum(self.tick_seconds()[:tick])

    def with_changes(self, changes):
        """A copy of the file's bytes with (offset, bytes) pairs written in."""
        blob = bytearray(self.blob)
        for offset, data in changes:
            blob[offset:offset + len(data)] = data
        return bytes(blob)

    def silenced(self, keep):
        """The file's bytes with every note of the voices not in keep made a
        rest: same timing, only those voices sound."""
        changes = []
        for v, voice in enumerate(self.voices):
            if v not in keep:
                changes += [(off, struct.pack("<h", 0)) for _n, _t, off in voice["notes"]]
        return self.with_changes(changes)


def read_rol(path):
    with open(path, "rb") as f:
        return Rol(f.read())


def simple_rol(notes, instrument="piano1", ticks_per_beat=4, tempo=120.0):
    """A melodic ROL song whose voice 0 plays notes [(number, ticks)]."""
    total = sum(t for _n, t in notes)
    sig = bytearray(40)
    sig[0:9] = b"TEST.ROL\0"
    out = struct.pack("<hh", 0, 4) + bytes(sig)
    out += struct.pack("<hhhhBB", ticks_per_beat, 4, 48, 56, 0, 1)
    out += struct.pack("<11h", total, *([0] * 10)) + bytes(68 + 38)
    out += b"Tempo\0" + bytes(9) + struct.pack("<f", tempo)
    out += struct.pack("<Hhf", 1, 0, 1.0)
    for v in range(11):
        mine = notes if v == 0 else []
        out += ("Voice %2d" % v).encode().ljust(NAME_FIELD, b"\0")
        out += struct.pack("<h", sum(t for _n, t in mine))
        out += b"".join(struct.pack("<hh", n, t) for n, t in mine)
        out += ("Instrument %2d" % v).encode().ljust(NAME_FIELD, b"\0")
        out += struct.pack("<Hh", 1, 0) + instrument.encode().ljust(9, b"\0") + bytes(3)
        out += ("Volume %d" % v).encode().ljust(NAME_FIELD, b"\0")
        out += struct.pack("<Hhf", 1, 0, 0.75)
        out += ("Pitch %d" % v).encode().ljust(NAME_FIELD, b"\0")
        out += struct.pack("<Hhf", 1, 0, 1.0)
    return out


def build_examples(out_dir, stems=None):
    """Builds the example songs (all, or those named) into out_dir with scorix-build:
    {stem: (CompletedProcess, path of its .ROL)}."""
    built = {}
    for source in sorted(glob.glob(os.path.join(SOURCE_DIR, "examples", "*.scx"))):
        stem = os.path.basename(source).split(".")[0]
        if stems is None or stem in stems:
            proc = subprocess.run([SCORIX_BUILD, "-o", out_dir, source],
                                  capture_output=True, text=True, timeout=60)
            built[stem] = (proc, os.path.join(out_dir, stem + ".ROL"))
    return built


def play(song, wav, cwd=None, env=None, options=()):
    """Run scorix-play [options] on song with SCORIX_PLAY_WAV=wav; CompletedProcess."""
    full = dict(os.environ if env is None else env, SCORIX_PLAY_WAV=wav)
    return subprocess.run([os.path.abspath(SCORIX_PLAY)] + list(options) + [song], cwd=cwd,
                          env=full, capture_output=True, text=True, timeout=120)


# The Nuked emulator, scorix-play's default, leaves a noise of a few steps where every envelope is
# closed; woody (adplay's default) gives true zeros, which is what a check for silence needs.
EXACT_SILENCE = ("-e", "woody")


def sox_stat(wav, start=None, length=None):
    """sox's stat of channel 1 of wav (or of a window of it): a dict with
    'length' and 'rms' in seconds and full-scale units."""
    cmd = ["sox", wav, "-n", "remix", "1"]
    if start is not None:
        cmd += ["trim", "%.4f" % start, "%.4f" % length]
    proc = subprocess.run(cmd + ["stat"], capture_output=True, text=True, timeout=60)
    stats = {}
    for line in proc.stderr.splitlines():
        m = re.match(r"(Length \(seconds\)|RMS\s+amplitude):\s+(\S+)", line)
        if m:
            key = "length" if m.group(1).startswith("Length") else "rms"
            stats[key] = float(m.group(2))
    if "length" not in stats:
        raise AssertionError("sox could not measure %s: %s" % (wav, proc.stderr))
    return stats


def channel_samples(wav):
    """The samples of channel 1 of a 16-bit WAV file, as a list of ints."""
    with wave.open(wav) as w:
        frames = w.readframes(w.getnframes())
        channels = w.getnchannels()
    values = struct.unpack("<%dh" % (len(frames) // 2), frames)
    return list(values[::channels])
