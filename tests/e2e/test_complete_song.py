"""A whole song through scorix-build, compared byte for byte with a .ROL worked out by hand.

The song has three voices in 3/4 with a key signature, a repeated part, an instrument change, and
volume and tempo changes. Every byte expected below is derived from the notation by hand (see the
walk through the song above NOTES), not taken from the program.
"""

import os
import struct
import subprocess
import tempfile
import unittest

BIN_DIR = os.environ.get("SCORIX_BIN_DIR", "build")
SCORIX_BUILD = os.path.join(BIN_DIR, "scorix-build")

SONG = b"""/ Three voices in 3/4, one sharp
NQ=96 |3 K1#
(I3=ORGAN1)
PA
MA Q *0 2 3 V2 H *4 Q 4 V3 H. @0
PB
MB (V2=0.5) Q *3 =+0.5 3 $ V2 Q *6 H 5 V3 Q @3 H 3
RA
MC =2 (V0-0.25) H. *7 V2 H. 4 V3 H. @7
"""

# The scale: I is the finest letter (the I of the instrument statement counts) and never dotted,
# so I = 1, Q = 2, H = 4 and a dotted H 6. NQ makes a beat 2 ticks, |3 a measure 6.
# K1# sharpens F from the first bar on: *3 (degree 31, F) is 66; *0 60, *2 64, *4 67, *5 69, *6 71,
# *7 72; @0 60, @3 (degree 25, G) 55, @7 48.
#
# Measure A (0-6):  voice 1 60 64 66 as quarters; voice 2 67 half, 67 quarter; voice 3 60 dotted half.
# Measure B (6-12): volume of voice 2 to 0.5 at 6; voice 1 66, then +0.5 stamped at 8 - 1 = 7
#                   (1.0 + 0.5), 66, a quarter rest; voice 2 71, 69 half; voice 3 55, 55 half.
# R A (12-18):      measure A again.
# Measure C (18-24): tempo 2 at 18; every volume down by 0.25 at 18; 72, 67, 48 as dotted halves.
# Voices 4 to 11 hold only rest, 24 ticks: written as empty voices.
NOTES = [
    [(60, 2), (64, 2), (66, 2), (66, 2), (66, 2), (0, 2), (60, 2), (64, 2), (66, 2), (72, 6)],
    [(67, 4), (67, 2), (71, 2), (69, 4), (67, 4), (67, 2), (67, 6)],
    [(60, 6), (55, 2), (55, 4), (60, 6), (48, 6)],
] + [[] for _ in range(8)]
TOTAL_TICKS = [24, 24, 24] + [0] * 8
INSTRUMENTS = [[(0, b"piano1")], [(0, b"piano1")], [(0, b"ORGAN1")]] + [[(0, b"piano1")]] * 8
VOLUMES = [[(0, 0.75), (18, 0.5)], [(0, 0.75), (6, 0.5), (18, 0.25)]] + [[(0, 0.75), (18, 0.5)]] * 9
PITCHES = [[(0, 1.0)]] * 11
TEMPI = [(0, 1.0), (7, 1.5), (18, 2.0)]


def field(text, size):
    """A fixed text field: the text, its NUL, zeros up to size."""
    assert len(text) < size
    return text + bytes(size - len(text))


def records(events):
    return struct.pack("<h", len(events)) + b"".join(struct.pack("<hf", t, v) for t, v in events)


def expected_rol(output_name):
    signature = bytearray(40)
    signature[12:12 + 18] = b"Created by Scorix\0"
    signature[0:len(output_name) + 1] = output_name + b"\0"
    header = (
        struct.pack("<hh", 0, 4) + bytes(signature)
        + struct.pack("<hhhh", 2, 3, 48, 56)   # ticks per beat, beats per measure, edit scales
        + bytes([0, 1])                       # melodic
        + struct.pack("<11h", *TOTAL_TICKS)
        + bytes(68) + bytes(38)
        + field(b"Tempo", 15)
        + struct.pack("<f", 96.0)
    )
    assert len(header) == 201
    data = header + records(TEMPI)
    for v in range(11):
        data += field(b"Voice %2d" % v, 15)
        data += struct.pack("<h", TOTAL_TICKS[v])
        data += b"".join(struct.pack("<hh", n, t) for n, t in NOTES[v])
        data += field(b"Instrument %2d" % v, 15)
        data += struct.pack("<h", len(INSTRUMENTS[v]))
        data += b"".join(struct.pack("<h", t) + field(name, 9) + bytes(3) for t, name in INSTRUMENTS[v])
        data += field(b"Volume %d" % v, 15) + records(VOLUMES[v])
        data += field(b"Pitch %d" % v, 15) + records(PITCHES[v])
    return data


class CompleteSongTest(unittest.TestCase):
    def test_song_matches_the_hand_derived_file(self):
        with tempfile.TemporaryDirectory() as out:
            path = os.path.join(out, "SONG.MUS")
            with open(path, "wb") as f:
                f.write(SONG)
            result = subprocess.run([SCORIX_BUILD, "-o", out, path], capture_output=True, timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr.decode())
            self.assertEqual(result.stderr, b"")  # no measure is wrong, no voice is short
            with open(os.path.join(out, "SONG.ROL"), "rb") as f:
                written = f.read()
        expected = expected_rol(b"SONG.ROL")
        # Name the first byte that differs: a bare "not equal" on 1,415 bytes tells little.
        first = next((i for i, (a, b) in enumerate(zip(written, expected)) if a != b),
                     min(len(written), len(expected)))
        self.assertEqual(written, expected, "first difference at byte %d" % first)


if __name__ == "__main__":
    unittest.main()
