"""tools/genmidi2bnk.py: each register of a GENMIDI voice lands in its BNK
field, a record is brought to the written note through both frequency
multiples where it sounds at another octave, drums get the operator
their voice plays, bad input is refused, and data/standard.bnk is what the
tool makes of Freedoom's WAD."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bankfile  # noqa: E402
import rolaudio  # noqa: E402

TOOL = os.path.join(rolaudio.SOURCE_DIR, "tools", "genmidi2bnk.py")
FREEDOOM = "/usr/share/games/doom/freedoom2.wad"
FIRST_DRUM_KEY = 35


def voice(mod, fb_con, car, offset):
    """16 GENMIDI voice bytes: the six register bytes of each operator
    (20 60 80 E0 KSL TL), the C0 byte and the note offset."""
    return bytes(mod) + bytes([fb_con]) + bytes(car) + b"\0" + struct.pack("<h", offset)


PLAIN = voice([0x01, 0xF0, 0x0F, 0, 0, 0], 0, [0x01, 0xF0, 0x0F, 0, 0, 0], -12)

# GENMIDI entry -> voice, and what the bank must hold for it.
ENTRIES = {
    # Every field apart; offset -12 is the ROL players' own octave.
    0: (voice([0xE5, 0xA3, 0x4C, 0x02, 0x80, 0x2A], 0x0B, [0x11, 0xF1, 0x0F, 0x05, 0x40, 0x05], -12),
        "piano1", dict(mode=0, voice=0, waves=(2, 1),
                       modulator=dict(ksl=2, mult=5, fb=5, ar=10, sl=4, eg=1, dr=3, rr=12, tl=42,
                                      am=1, vib=1, ksr=0, fm=0),
                       carrier=dict(ksl=1, mult=1, fb=0, ar=15, sl=0, eg=0, dr=1, rr=15, tl=5,
                                    am=0, vib=0, ksr=1, fm=0))),
    # x0.5 and x3: every partial a multiple of half the note, an octave low; both doubled. The
    # note offset (0 here) is the Doom players' own and plays no part.
    1: (voice([0x00, 0xF0, 0x0F, 0, 0, 0], 0x00, [0x03, 0xF0, 0x0F, 0, 0, 0], 0),
        "piano2", dict(modulator=dict(mult=1, fm=1), carrier=dict(mult=6))),
    # x8 and x1 sound at the note: they stay.
    2: (voice([0x08, 0xF0, 0x0F, 0, 0, 0], 0x00, [0x01, 0xF0, 0x0F, 0, 0, 0], 0),
        "piano3", dict(modulator=dict(mult=8), carrier=dict(mult=1))),
    # x1 and x2 sound at the note, whatever the offset (+12).
    3: (voice([0x01, 0xF0, 0x0F, 0, 0, 0], 0x00, [0x02, 0xF0, 0x0F, 0, 0, 0], 12),
        "honkytnk", dict(modulator=dict(mult=1), carrier=dict(mult=2))),
    # Both x2: an octave up, both halved.
    4: (voice([0x02, 0xF0, 0x0F, 0, 0, 0], 0x00, [0x02, 0xF0, 0x0F, 0, 0, 0], -12),
        "epiano1", dict(modulator=dict(mult=1), carrier=dict(mult=1))),
    # The carrier's |sin| (waveform 2) repeats twice a period: x2 and x1 sound an octave up.
    5: (voice([0x02, 0xF0, 0x0F, 0, 0, 0], 0x00, [0x01, 0xF0, 0x0F, 0x02, 0, 0], -12),
        "epiano2", dict(modulator=dict(mult=1), carrier=dict(mult=0), waves=(0, 2))),
    # A modulator 36 dB down (level 48) makes no sidebands one hears: the carrier's x2 is the
    # pitch, an octave up; both halved.
    6: (voice([0x04, 0xF0, 0x0F, 0, 0, 48], 0x00, [0x02, 0xF0, 0x0F, 0, 0, 0], -12),
        "harpsi1", dict(modulator=dict(mult=2, tl=48), carrier=dict(mult=1))),
    # Nor does one that has decayed away by the time the note is heard (no sustain, decay 15).
    7: (voice([0x04, 0xFF, 0x0F, 0, 0, 0], 0x00, [0x02, 0xF0, 0x0F, 0, 0, 0], -12),
        "clavi1", dict(modulator=dict(mult=2, dr=15), carrier=dict(mult=1))),
    # x7.5 is no multiple of the chip: the voice stays an octave up.
    8: (voice([0x0F, 0xF0, 0x0F, 0, 0, 48], 0x00, [0x02, 0xF0, 0x0F, 0, 0, 0], -12),
        "celesta1", dict(modulator=dict(mult=15), carrier=dict(mult=2))),
    # The bass drum keeps both operators and its feedback.
    128 + 36 - FIRST_DRUM_KEY: (
        voice([0x00, 0xC9, 0x19, 0, 0, 0x01], 0x04, [0x00, 0xF7, 0x97, 0, 0, 0], 0),
        "bdrum1", dict(mode=1, voice=6, modulator=dict(fb=2, ar=12, tl=1), carrier=dict(ar=15))),
    # The snare sounds through one operator: the carrier, at full level.
    128 + 38 - FIRST_DRUM_KEY: (
        voice([0x0F, 0xA1, 0xF1, 0x02, 0, 0x10], 0x0E, [0x21, 0xD7, 0xF7, 0x03, 0xC0, 0x1F], 0),
        "snare1", dict(mode=1, voice=7, waves=(3, 3),
                       modulator=dict(ksl=3, mult=1, fb=0, ar=13, sl=15, eg=1, dr=7, rr=7, tl=0,
                                      am=0, vib=0, ksr=0, fm=1))),
    # The cymbal's sine in place of waveform 3, which is silent on that voice.
    128 + 49 - FIRST_DRUM_KEY: (
        voice([0x0F, 0xF2, 0xF2, 0, 0, 0x1A], 0x0E, [0x04, 0xF5, 0xF5, 0x03, 0, 0], 0),
        "cymbal1", dict(mode=1, voice=9, waves=(0, 3), modulator=dict(mult=4, ar=15, dr=5))),
}


def genmidi_lump():
    out = bytearray(b"#OPL_II#")
    for i in range(175):
        v = ENTRIES[i][0] if i in ENTRIES else PLAIN
        out += struct.pack("<HBB", 1 if i >= 128 else 0, 128, 60) + v + bytes(16)
    for i in range(175):
        out += ("Instrument %d" % i).encode().ljust(32, b"\0")
    return bytes(out)


def wad(lumps):
    """A PWAD holding [(name, bytes)]."""
    data, directory, pos = b"", b"", 12
    for name, blob in lumps:
        directory += struct.pack("<ii8s", pos, len(blob), name)
        data += blob
        pos += len(blob)
    return b"PWAD" + struct.pack("<ii", len(lumps), pos) + data + directory


class Genmidi2Bnk(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.out = os.path.join(self.tmp.name, "out.bnk")

    def convert(self, wad_bytes=None, wad_path=None):
        if wad_path is None:
            wad_path = os.path.join(self.tmp.name, "test.wad")
            with open(wad_path, "wb") as f:
                f.write(wad_bytes)
        return subprocess.run([sys.executable, TOOL, "--wad", wad_path, self.out],
                              capture_output=True, text=True, timeout=60)

    def test_registers_land_in_their_fields(self):
        proc = self.convert(wad([(b"PLAYPAL", bytes(768)), (b"GENMIDI", genmidi_lump())]))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(self.out, "rb") as f:
            bank = bankfile.read_bank(f.read())
        instruments = bankfile.instruments(bank)
        self.assertEqual(len(instruments), 128 + 9)
        for _voice, name, expected in ENTRIES.values():
            with self.subTest(name):
                rec = instruments[name]
                for key, value in expected.items():
                    if isinstance(value, dict):
                        got = {field: rec[key][field] for field in value}
                        self.assertEqual(got, value, key)
                    else:
                        self.assertEqual(rec[key], value, key)

    def test_lists_the_instruments_left_off_the_note(self):
        wad_path = os.path.join(self.tmp.name, "test.wad")
        with open(wad_path, "wb") as f:
            f.write(wad([(b"GENMIDI", genmidi_lump())]))
        proc = subprocess.run([sys.executable, TOOL, "--wad", wad_path, "--off-pitch"],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual((proc.returncode, proc.stdout), (0, "celesta1 x2\n"), proc.stderr)

    def test_refuses_what_is_not_a_genmidi_wad(self):
        cases = [
            ("not a WAD", dict(wad_bytes=b"JUNK" + bytes(40)), "not a WAD file"),
            ("no GENMIDI lump", dict(wad_bytes=wad([(b"PLAYPAL", bytes(768))])), "no GENMIDI lump"),
            ("cut lump", dict(wad_bytes=wad([(b"GENMIDI", genmidi_lump()[:5000])])),
             "not a GENMIDI lump"),
            ("no file", dict(wad_path=os.path.join(self.tmp.name, "none.wad")), "none.wad"),
        ]
        for what, args, message in cases:
            with self.subTest(what):
                proc = self.convert(**args)
                self.assertEqual(proc.returncode, 1)
                self.assertIn(message, proc.stderr)
                self.assertFalse(os.path.exists(self.out))

    @unittest.skipUnless(os.path.exists(FREEDOOM), "needs the Debian package freedoom")
    def test_the_committed_bank_is_made_from_freedoom(self):
        proc = self.convert(wad_path=FREEDOOM)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(self.out, "rb") as made, \
                open(os.path.join(rolaudio.SOURCE_DIR, "data", "standard.bnk"), "rb") as kept:
            self.assertEqual(made.read(), kept.read(), "run make bank")


if __name__ == "__main__":
    unittest.main()
