#!/usr/bin/env python3
"""genmidi2bnk: make Scorix's AdLib instrument bank from a Doom GENMIDI lump.

ROL players load instrument sounds by name from an AdLib bank (BNK). This
tool reads the GENMIDI lump of a Doom WAD (Freedoom's, by default: Debian
package freedoom) and writes a bank with a General-MIDI-like melodic set and
the drums of percussive mode, under the short names our songs use.

  genmidi2bnk.py [--wad WAD] OUT.bnk
  genmidi2bnk.py [--wad WAD] --off-pitch   (the instruments left off the written note)

GENMIDI lump: "#OPL_II#", 175 instruments of 36 bytes, 175 names of 32
bytes. An instrument: u16 flags (1 fixed pitch, 4 two voices), u8 fine
tuning, u8 fixed note, two voices of 16 bytes. A voice: the modulator's
registers 20 60 80 E0 40(KSL) 40(TL), the C0 byte (feedback, connection),
the carrier's six registers, one unused byte, s16 note offset. Entries 0-127
are the General MIDI programs, 128-174 the drum keys 35-81.

BNK written (little-endian): 28-byte header (1, 0, "ADLIB-", u16 names used,
u16 names total, i32 name list offset, i32 data offset, 8 zero bytes); the
name list, 12 bytes an entry (u16 record index, u8 1, 9-byte NUL-ended name),
sorted ignoring case, because players look names up by binary search; 30-byte
records (u8 mode, u8 voice number, modulator and carrier as 13 fields each:
KSL MULT FB AR SL EG DR RR TL AM VIB KSR FM, then the two waveforms).
"""
import argparse
import math
import struct
import sys

DEFAULT_WAD = "/usr/share/games/doom/freedoom2.wad"

GENMIDI_MAGIC = b"#OPL_II#"
GENMIDI_COUNT = 175
INSTRUMENT_SIZE = 36
NAME_SIZE = 32
FIRST_DRUM_KEY = 35          # General MIDI key of GENMIDI entry 128

HEADER_SIZE = 28
NAME_ENTRY_SIZE = 12
RECORD_SIZE = 30
OP_FIELDS = ("ksl", "mult", "fb", "ar", "sl", "eg", "dr", "rr", "tl",
             "am", "vib", "ksr", "fm")

# The pitch a record sounds at follows from its operators, not from the
# GENMIDI note offset (which is for the Doom players' own octave): every
# partial is a multiple of the written note's frequency times the largest
# common factor of what each heard operator adds. An operator adds its
# frequency multiple, doubled by the waveforms that repeat twice in a sine's
# period (|sin| and the pulses of the quarter sine). In additive mode both
# operators are heard; in FM mode the carrier always, and the modulator
# through the sidebands it makes while it is loud enough: a quarter of a
# second into the note (as long as a note of a tune lasts), less than
# HEARD_DB below full level, counting its output level (0.75 dB a step) and
# how far it has decayed by then (to its sustain level, 3 dB a step, when it
# sustains; on towards silence when it does not). Rendering the bank showed
# where the line lies: a modulator 36 dB down no longer sets the pitch.
DOUBLING_WAVES = (2, 3)
HEARD_AFTER = 0.25           # seconds into the note
HEARD_DB = 36.0
FULL_DECAY_SECONDS = 39.28   # the chip's slowest decay (rate 1) over 96 dB; each rate step halves it

# Register value of the frequency multiple -> the factor it stands for.
MULT_FACTOR = (0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15)

# The melodic set, in General MIDI program order (GENMIDI entries 0-127).
MELODIC_NAMES = (
    "piano1", "piano2", "piano3", "honkytnk", "epiano1", "epiano2", "harpsi1", "clavi1",
    "celesta1", "glock1", "musicbox", "vibes1", "marimba1", "xylo1", "tubebell", "dulcimer",
    "organ1", "organ2", "organ3", "church1", "reedorg1", "accord1", "harmonca", "bandneon",
    "guitar1", "guitar2", "jazzgtr1", "cleangtr", "mutegtr1", "odrive1", "distgtr1", "gtrharm1",
    "bass1", "bass2", "bass3", "fretless", "slapbas1", "slapbas2", "synbass1", "synbass2",
    "violin1", "viola1", "cello1", "contrab1", "tremstr1", "pizzic1", "harp1", "timpani1",
    "strings1", "strings2", "synstr1", "synstr2", "choir1", "voice1", "synvoice", "orchhit1",
    "trumpet1", "trombone", "tuba1", "mutetrp1", "horn1", "brass1", "synbras1", "synbras2",
    "sopsax1", "altosax1", "tenorsax", "barisax1", "oboe1", "enghorn1", "bassoon1", "clarinet",
    "piccolo1", "flute1", "recorder", "panflute", "bottle1", "shakuha1", "whistle1", "ocarina1",
    "lead1", "lead2", "lead3", "lead4", "lead5", "lead6", "lead7", "lead8",
    "pad1", "pad2", "pad3", "pad4", "pad5", "pad6", "pad7", "pad8",
    "fx1", "fx2", "fx3", "fx4", "fx5", "fx6", "fx7", "fx8",
    "sitar1", "banjo1", "shamisen", "koto1", "kalimba1", "bagpipe1", "fiddle1", "shanai1",
    "tinkle1", "agogo1", "steeldrm", "woodblk1", "taiko1", "melotom1", "syndrum1", "revcymb1",
    "fretnois", "breath1", "seashore", "bird1", "phone1", "helicopt", "applause", "gunshot1",
)

# The drums of percussive mode: name, General MIDI drum key, ROL voice, and
# the changes that make the sound work on that voice. The bass drum (voice 6)
# plays both operators at the note's pitch. The others sound through one
# operator of the chip's rhythm section, which takes the record's modulator
# block; we put the drum's carrier there (the operator one hears), at full
# level, since the player's volume is applied to that operator. The tom's
# pitch follows its note; snare, cymbal and hi-hat ignore theirs.
DRUMS = (
    ("bdrum1", 36, 6, {}),
    ("bdrum2", 35, 6, {}),
    ("snare1", 38, 7, {}),
    ("snare2", 40, 7, {}),
    ("tom1", 45, 8, {}),
    ("tom2", 50, 8, {}),
    # The cymbal's phase falls in the silent half of waveforms 1 and 3
    # (measured: the crash with its waveform 3 renders nothing), so it
    # plays the sine. The ride cymbal sounds the same on this voice.
    ("cymbal1", 49, 9, {"wave": 0}),
    ("hihat1", 42, 10, {}),
    ("hihat2", 46, 10, {}),
)
BASS_DRUM_VOICE = 6


class ConvertError(Exception):
    pass


def read_lump(wad, name):
    """The bytes of the named lump of a WAD file's contents."""
    if len(wad) < 12 or wad[:4] not in (b"IWAD", b"PWAD"):
        raise ConvertError("not a WAD file")
    count, directory = struct.unpack_from("<ii", wad, 4)
    if count < 0 or directory < 0 or directory + 16 * count > len(wad):
        raise ConvertError("WAD directory out of bounds")
    for i in range(count):
        pos, size, raw = struct.unpack_from("<ii8s", wad, directory + 16 * i)
        if raw.split(b"\0")[0] == name:
            if pos < 0 or size < 0 or pos + size > len(wad):
                raise ConvertError("lump %s out of bounds" % name.decode())
            return wad[pos:pos + size]
    raise ConvertError("no %s lump" % name.decode())


def operator(regs, fb_con, keep_feedback):
    """The 13 BNK fields of an operator from its registers 20 60 80 E0 and
    the KSL and TL bytes of register 40."""
    r20, r60, r80, _re0, ksl, level = regs
    op = dict(ksl=ksl >> 6, mult=r20 & 15, fb=0, ar=r60 >> 4, sl=r80 >> 4,
              eg=(r20 >> 5) & 1, dr=r60 & 15, rr=r80 & 15, tl=level & 63,
              am=r20 >> 7, vib=(r20 >> 6) & 1, ksr=(r20 >> 4) & 1,
              fm=1 - (fb_con & 1))
    if keep_feedback:
        op["fb"] = (fb_con >> 1) & 7
    return op


def parse_genmidi(lump):
    """A list of 175 dicts: name, flags, fixed_note and the first voice's
    modulator, carrier (BNK fields), waveforms and note offset."""
    size = len(GENMIDI_MAGIC) + GENMIDI_COUNT * (INSTRUMENT_SIZE + NAME_SIZE)
    if lump[:8] != GENMIDI_MAGIC or len(lump) < size:
        raise ConvertError("not a GENMIDI lump")
    names_at = len(GENMIDI_MAGIC) + GENMIDI_COUNT * INSTRUMENT_SIZE
    out = []
    for i in range(GENMIDI_COUNT):
        at = len(GENMIDI_MAGIC) + i * INSTRUMENT_SIZE
        flags, _fine, fixed = struct.unpack_from("<HBB", lump, at)
        voice = lump[at + 4:at + 20]
        fb_con = voice[6]
        offset = struct.unpack_from("<h", voice, 14)[0]
        raw_name = lump[names_at + i * NAME_SIZE:names_at + (i + 1) * NAME_SIZE]
        out.append(dict(
            name=raw_name.split(b"\0")[0].decode("latin-1"),
            flags=flags, fixed_note=fixed, offset=offset,
            modulator=operator(voice[0:6], fb_con, True),
            carrier=operator(voice[7:13], fb_con, False),
            waves=(voice[3] & 3, voice[10] & 3)))
    return out


def halves(op, wave):
    """What an operator adds to the pitch, in halves of the note's frequency."""
    return int(MULT_FACTOR[op["mult"]] * 2) * (2 if wave in DOUBLING_WAVES else 1)


def modulator_db(mod):
    """How far below full level the modulator stands HEARD_AFTER seconds into the note."""
    decayed = 0.0 if mod["dr"] == 0 else 96.0 * HEARD_AFTER / (FULL_DECAY_SECONDS / 2 ** (mod["dr"] - 1))
    if mod["eg"]:
        decayed = min(decayed, 93.0 if mod["sl"] == 15 else 3.0 * mod["sl"])
    return 0.75 * mod["tl"] + decayed


def sounding_factor(mod, car, waves):
    """The frequency a melodic record sounds at, as a multiple of the written note's."""
    heard = [halves(car, waves[1])]
    if mod["fm"] == 0 or modulator_db(mod) < HEARD_DB:
        heard.append(halves(mod, waves[0]))
    return math.gcd(*heard) / 2


def scaled(op, factor):
    """op with its frequency multiple divided by factor, or None when the chip
    has no multiple for the result."""
    wanted = MULT_FACTOR[op["mult"]] / factor
    if wanted not in MULT_FACTOR:
        return None
    return dict(op, mult=MULT_FACTOR.index(wanted))


def melodic_record(entry):
    """The BNK record of a melodic GENMIDI entry, brought to the written note
    by dividing both frequency multiples by the factor it sounds at (the ratio
    of the two, and so the timbre, stays), where the chip has both results;
    and whether it sounds at the written note."""
    mod, car, waves = entry["modulator"], entry["carrier"], entry["waves"]
    factor = sounding_factor(mod, car, waves)
    if factor != 1:
        mod2, car2 = scaled(mod, factor), scaled(car, factor)
        if mod2 is not None and car2 is not None:
            mod, car, factor = mod2, car2, 1
    return dict(mode=0, voice=0, modulator=mod, carrier=car, waves=waves), factor == 1


def drum_record(entry, voice, changes):
    """The BNK record of a drum for its ROL voice in percussive mode."""
    if voice == BASS_DRUM_VOICE:
        mod, car, waves = entry["modulator"], entry["carrier"], entry["waves"]
    else:
        # Only the modulator block reaches a one-operator drum; the carrier
        # block repeats it so that nothing in the record is left undefined.
        mod = dict(entry["carrier"], fb=0, fm=1, tl=0)
        car = dict(mod)
        waves = (entry["waves"][1], entry["waves"][1])
    changes = dict(changes)
    if "wave" in changes:
        waves = (changes["wave"], waves[1])
        del changes["wave"]
    mod = dict(mod, **changes)
    return dict(mode=1, voice=voice, modulator=mod, carrier=car, waves=waves)


def bank_instruments(genmidi):
    """[(name, record)] of the whole bank, in record order."""
    out = [(name, melodic_record(genmidi[i])[0]) for i, name in enumerate(MELODIC_NAMES)]
    for name, key, voice, changes in DRUMS:
        out.append((name, drum_record(genmidi[128 + key - FIRST_DRUM_KEY], voice, changes)))
    return out


def pack_bank(instruments):
    """The BNK bytes of [(name, record)]."""
    count = len(instruments)
    names_at = HEADER_SIZE
    data_at = HEADER_SIZE + NAME_ENTRY_SIZE * count
    out = bytearray(struct.pack("<BB6sHHii8s", 1, 0, b"ADLIB-", count, count,
                                names_at, data_at, bytes(8)))
    seen = set()
    for name, _record in instruments:
        if not 0 < len(name) <= 8 or not name.isascii() or name.lower() in seen:
            raise ConvertError("bad or repeated instrument name: %r" % name)
        seen.add(name.lower())
    order = sorted(range(count), key=lambda i: instruments[i][0].lower())
    for i in order:
        out += struct.pack("<HB9s", i, 1, instruments[i][0].encode("ascii"))
    for _name, rec in instruments:
        out += bytes([rec["mode"], rec["voice"]])
        for op in (rec["modulator"], rec["carrier"]):
            out += bytes(op[f] for f in OP_FIELDS)
        out += bytes(rec["waves"])
    assert len(out) == data_at + RECORD_SIZE * count
    return bytes(out)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wad", default=DEFAULT_WAD,
                        help="Doom WAD holding a GENMIDI lump (default: %(default)s)")
    parser.add_argument("--off-pitch", action="store_true",
                        help="list the melodic instruments the multiples cannot bring to the written note")
    parser.add_argument("out", nargs="?", help="bank file to write")
    args = parser.parse_args(argv)
    if not args.off_pitch and not args.out:
        parser.error("the bank file to write is missing")
    try:
        with open(args.wad, "rb") as f:
            genmidi = parse_genmidi(read_lump(f.read(), b"GENMIDI"))
        if args.off_pitch:
            for i, name in enumerate(MELODIC_NAMES):
                rec, at_pitch = melodic_record(genmidi[i])
                if not at_pitch:
                    print("%s x%g" % (name, sounding_factor(rec["modulator"], rec["carrier"], rec["waves"])))
            return 0
        bank = pack_bank(bank_instruments(genmidi))
    except OSError as e:
        print("genmidi2bnk: %s: %s" % (args.wad, e.strerror), file=sys.stderr)
        return 1
    except ConvertError as e:
        print("genmidi2bnk: %s: %s" % (args.wad, e), file=sys.stderr)
        return 1
    with open(args.out, "wb") as f:
        f.write(bank)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
