#!/usr/bin/env python3
"""Benchmark songs: one piece of music for nine voices, written in Scorix notation and as an ABC tune.

The music is drawn from a seeded random source, one measure at a time, so a song of n measures is the
first n measures of every longer song. The Scorix text is rendered first and evaluated as a build reads
it (scale degrees, key, shared measure accidentals, shifts, transposition, durations, ties, parts and
repeats); the ABC tune is written from the note numbers that evaluation gives, so both files carry the
same notes and rests.

With an articulation mark in the text the duration scale is X = 3 ticks, so a measure of four quarter
beats is 192 ticks and a ROL voice (at most 32,767 ticks) holds 170 measures, repeats included.
"""

import argparse
import json
import os
import random
import sys

VOICES = 9
BEATS = 4
TICKS = {'W': 192, 'H': 96, 'Q': 48, 'I': 24, 'S': 12, 'T': 6, 'X': 3}
BEAT_TICKS = TICKS['Q']
MEASURE_TICKS = BEATS * BEAT_TICKS
MAX_VOICE_TICKS = 32767
MAX_MEASURES_PLAYED = MAX_VOICE_TICKS // MEASURE_TICKS  # 170
SECTION_MEASURES = 4        # one part per section
REPEAT_EVERY = 4            # section s with s % REPEAT_EVERY == 0 is played again after itself

STEPS = (0, 2, 4, 5, 7, 9, 11)
SHARP_ORDER = (3, 0, 4, 1, 5, 2, 6)
FLAT_ORDER = (6, 2, 5, 1, 4, 0, 3)
SHIFTS = (7, 7, 7, 0, 0, 0, -7, -7, -7)           # degree shift of voices 1..9
TRANSPOSITION = 2
KEYS = ((0, ''), (1, '#'), (2, '#'), (1, '&'), (3, '#'), (2, '&'), (3, '&'), (4, '#'))
ABC_SHARP_KEYS = ('C', 'G', 'D', 'A', 'E', 'B', 'F#', 'C#')
ABC_FLAT_KEYS = ('C', 'F', 'Bb', 'Eb', 'Ab', 'Db', 'Gb', 'Cb')
INSTRUMENTS = (('PIANO1', 0), ('FLUTE1', 73), ('BASS1', 32), ('STRINGS1', 48), ('BRASS1', 61),
               ('CLARINET', 71), ('ORGAN1', 19), ('GUITAR1', 24))
HEX = '0123456789ABCDEF'

# Beat patterns: (letter, modifier) per slot, each pattern one beat of 48 ticks. A weight per role:
# melody (voice 1), inner voices (2, 3), middle (4 to 6), low (7 to 9).
PATTERNS = [
    ([('S', '')] * 4,                                  (2, 4, 4, 3)),
    ([('S', '.'), ('T', ''), ('S', ''), ('S', '')],   (2, 2, 2, 1)),
    ([('T', '')] * 8,                                  (4, 4, 3, 2)),
    ([('I', ''), ('S', ''), ('S', '')],               (1, 2, 2, 2)),
    ([('X', ''), ('X', ''), ('T', ''), ('S', ''), ('I', '')], (2, 1, 1, 0)),
    ([('I', ':')] * 3,                                 (1, 1, 1, 1)),
    ([('S', ':')] * 6,                                 (2, 2, 2, 1)),
    ([('T', ''), ('T', ''), ('S', ''), ('I', '')],    (2, 2, 2, 1)),
    ([('I', '')] * 2,                                  (0, 1, 2, 3)),
    ([('I', '.'), ('S', '')],                          (0, 1, 1, 2)),
    ([('Q', '')],                                      (0, 0, 1, 2)),
    ([('X', '')] * 16,                                 (3, 2, 1, 0)),
]


def role(voice):
    return 0 if voice == 0 else 1 if voice < 3 else 2 if voice < 6 else 3


def slot_ticks(letter, mod):
    t = TICKS[letter]
    if mod == '.':
        t = t * 3 // 2
    elif mod == ':':
        t = t * 2 // 3
    return t


class Slot:
    """One note or rest as written: degree offset from the base degree (None for a rest), length."""
    __slots__ = ('degree', 'letter', 'mod', 'acc', 'bang', 'artic', 'tie', 'plusminus', 'triplet')


def make_measure(seed, index):
    """The music of written measure index: per voice a list of Slots, and the measure's events."""
    rng = random.Random(f'{seed}:{index}')
    voices = []
    for v in range(VOICES):
        weights = [w[role(v)] for _, w in PATTERNS]
        slots = []
        degree = rng.randint(-3, 5)
        for _ in range(BEATS):
            pattern = rng.choices([p for p, _ in PATTERNS], weights)[0]
            triplet = pattern[0][1] == ':'
            for letter, mod in pattern:
                s = Slot()
                s.letter, s.mod, s.triplet = letter, mod, triplet
                s.acc = s.artic = ''
                s.bang = s.tie = s.plusminus = False
                t = slot_ticks(letter, mod)
                if rng.random() < 0.08 and not (slots and slots[-1].degree is None):
                    s.degree = None
                    slots.append(s)
                    continue
                prev = slots[-1] if slots else None
                if (prev is not None and prev.degree is not None and not prev.artic and not triplet
                        and not prev.triplet and rng.random() < 0.06):
                    s.degree, s.acc, s.tie = prev.degree, prev.acc, True
                    slots.append(s)
                    continue
                step = rng.choice((-2, -1, -1, 1, 1, 2, 3, -3, 0))
                degree = max(-7, min(9, degree + step))
                s.degree = degree
                r = rng.random()
                if r < 0.04:
                    s.acc = '#'
                elif r < 0.07:
                    s.acc = '&'
                elif r < 0.08:
                    s.acc = '%'
                s.bang = rng.random() < 0.02
                r = rng.random()
                if r < 0.20:
                    s.artic = "'"
                elif r < 0.27:
                    s.artic = '"'
                elif r < 0.35 and (t // 2) % 3 == 0 and not triplet:
                    s.artic = ','  # both halves stay whole 64ths, so ABC can write them
                s.plusminus = rng.random() < 0.1
                slots.append(s)
        voices.append(slots)
    events = []
    if index % 8 == 3:
        events.append(('tempo', '=', round(rng.uniform(0.8, 1.25), 2)))
    elif index % 8 == 7:
        events.append(('tempo', rng.choice('+-'), round(rng.uniform(0.01, 0.08), 2)))
    if index % 3 == 1:
        vs = sorted(rng.sample(range(VOICES), rng.randint(1, 3)))
        op = rng.choice('=+-')
        val = round(rng.uniform(0.4, 0.9), 2) if op == '=' else round(rng.uniform(0.01, 0.1), 2)
        events.append(('volume', vs, op, val))
    if index % 5 == 2:
        vs = sorted(rng.sample(range(VOICES), rng.randint(1, 2)))
        op = rng.choice('==+-')
        val = round(rng.uniform(0.98, 1.02), 3) if op == '=' else round(rng.uniform(0.001, 0.01), 3)
        events.append(('pitch', vs, op, val))
    if index % 7 == 5:
        vs = sorted(rng.sample(range(VOICES), rng.randint(1, 2)))
        events.append(('instrument', vs, rng.randrange(len(INSTRUMENTS))))
    return voices, events


def plan(measures):
    """Sections as (first measure, measure count, repeated)."""
    sections = []
    for s, first in enumerate(range(0, measures, SECTION_MEASURES)):
        count = min(SECTION_MEASURES, measures - first)
        repeated = s % REPEAT_EVERY == 0 and first + count < measures
        sections.append((first, count, repeated))
    return sections


def played_measures(measures):
    return measures + sum(c for _, c, r in plan(measures) if r)


def max_written_measures():
    n = 1
    while played_measures(n + 1) <= MAX_MEASURES_PLAYED:
        n += 1
    return n


def clamp(x, lo, hi):
    return lo if x < lo else hi if x > hi else x


class Song:
    """Renders the Scorix text and evaluates it; the evaluated music feeds the ABC writer."""

    def __init__(self, seed, measures, loops=0):
        """measures written; loops > 0 makes one part of all of them, played loops more times."""
        self.seed = seed
        self.measures = measures
        self.loops = loops
        self.music = [make_measure(seed, i) for i in range(measures)]
        self.sections = [(0, measures, False)] if loops else plan(measures)
        # Evaluated per written measure: per voice a list of (note, ticks, staccato) with note 0 a
        # rest, the key (count, sign), and the measure's events with absolute values.
        self.played = [None] * measures
        self.text = self.render()

    # --- Scorix ---------------------------------------------------------------------------------
    def render(self):
        out = [f'/ Scorix benchmark song: {self.measures} measures, seed {self.seed}\n',
               f'|{BEATS} NQ=120 >{TRANSPOSITION} (M=M)\n']
        for v, shift in enumerate(SHIFTS):
            if shift:
                out.append(f'V{v + 1}^{"+" if shift > 0 else "-"}{abs(shift)} ')
        out.append('\n')
        letters = 'ABCDEFGHIJKLMNOPQRSTUVWXY'
        self.volumes = [0.75] * VOICES
        self.pitches = [1.0] * VOICES
        self.tempo = 1.0
        for s, (first, count, repeated) in enumerate(self.sections):
            out.append(f'P{letters[s % len(letters)]}\n')
            if s % REPEAT_EVERY == 1:
                out.append(f'R{letters[(s - 1) % len(letters)]}\n')
            key = KEYS[(s // 2) % len(KEYS)]
            out.append(f'K{key[0]}{key[1]} ' if key[0] else 'K ')
            for i in range(first, first + count):
                out.append(self.render_measure(i, key))
        if self.loops:
            out.append('PB\n' + 'RA\n' * self.loops)
        return ''.join(out)

    def render_measure(self, index, key):
        voices, events = self.music[index]
        out = [f'M{index + 1}\n']
        evaluated = []
        for ev in events:
            kind = ev[0]
            if kind == 'tempo':
                _, op, val = ev
                out.append(f'={val} ' if op == '=' else f'={op}{val} ')
                self.tempo = clamp(val if op == '=' else self.tempo + (val if op == '+' else -val),
                                   0.01, 10.0)
                evaluated.append(('tempo', self.tempo))
            elif kind in ('volume', 'pitch'):
                _, vs, op, val = ev
                letter = 'V' if kind == 'volume' else 'P'
                out.append(f'({letter}{"".join(str(v + 1) for v in vs)}{op}{val})')
                values = self.volumes if kind == 'volume' else self.pitches
                hi = 1.0 if kind == 'volume' else 2.0
                for v in vs:
                    values[v] = clamp(val if op == '=' else values[v] + (val if op == '+' else -val),
                                      0.0, hi)
                    evaluated.append((kind, v, values[v]))
            else:
                _, vs, which = ev
                out.append(f'(I{"".join(str(v + 1) for v in vs)}={INSTRUMENTS[which][0]})')
                for v in vs:
                    evaluated.append(('instrument', v, which))
        if events:
            out.append('\n')
        key_acc = [0] * 7
        order = SHARP_ORDER if key[1] == '#' else FLAT_ORDER
        for k in order[:key[0]]:
            key_acc[k] = 1 if key[1] == '#' else -1
        acc = list(key_acc)  # shared by every voice for the whole measure
        notes = []
        for v, slots in enumerate(voices):
            line, evs = self.render_voice(v, slots, acc)
            out.append(line)
            notes.append(evs)
        self.played[index] = (notes, key, evaluated)
        return ''.join(out)

    def render_voice(self, v, slots, acc):
        out = [f'V{v + 1} ']
        direction = 0          # unknown at the start of every voice: each segment stands alone
        duration = None
        evs = []               # the events the build appends: (note, ticks, articulated)
        tokens = []            # the same music for ABC: [note, written ticks, staccato, triplet, tied]
        for s in slots:
            t = slot_ticks(s.letter, s.mod)
            if (s.letter, s.mod) != duration:
                out.append(s.letter + s.mod)
                duration = (s.letter, s.mod)
            if s.degree is None:
                out.append('$')
                if evs and evs[-1][0] == 0:
                    evs[-1] = (0, evs[-1][1] + t, False)
                else:
                    evs.append((0, t, False))
                tokens.append([0, t, False, s.triplet, False])
                continue
            d = s.degree
            if d == 0:
                out.append('0')
            elif s.plusminus:
                out.append(('+' if d > 0 else '-') + HEX[abs(d)])
            elif (d > 0) == (direction > 0) and direction != 0:
                out.append(HEX[abs(d)])
            else:
                direction = 1 if d > 0 else -1
                out.append(('*' if d > 0 else '@') + HEX[abs(d)])
            degree = 28 + d + SHIFTS[v]
            k = degree % 7
            for mark in s.acc:
                acc[k] = {'#': 1, '&': -1, '%': 0}[mark]
            out.append(s.acc)
            if s.bang:
                out.append('!')
            note = 12 * (degree // 7 + 1) + STEPS[k] + acc[k] + TRANSPOSITION
            if s.tie:
                out.append('~')
                assert evs and evs[-1][0] == note and not evs[-1][2]
                evs[-1] = (note, evs[-1][1] + t, False)
                tokens[-1][4] = True
                tokens.append([note, t, False, False, False])
                continue
            out.append(s.artic)
            if s.artic == "'":
                evs += [(note, t - 1, True), (0, 1, False)]
            elif s.artic == '"':
                evs += [(note, t - 2, True), (0, 2, False)]
            elif s.artic == ',':
                evs += [(note, t // 2, False), (0, t // 2, False)]
            else:
                evs.append((note, t, False))
            if s.artic == ',':
                tokens += [[note, t // 2, False, False, False], [0, t // 2, False, False, False]]
            else:
                tokens.append([note, t, bool(s.artic), s.triplet, False])
        out.append('\n')
        return ''.join(out), (evs, tokens)

    def order(self):
        """Written measure indexes in the order they are played."""
        for first, count, repeated in self.sections:
            yield from range(first, first + count)
            if repeated:
                yield from range(first, first + count)
        for _ in range(self.loops):
            yield from range(self.measures)

    def voice_events(self):
        """The note events each voice holds after the build, consecutive rests merged."""
        result = [[] for _ in range(VOICES)]
        for i in self.order():
            notes, _, _ = self.played[i]
            for v in range(VOICES):
                for note, ticks, _ in notes[v][0]:
                    evs = result[v]
                    if note == 0 and evs and evs[-1][0] == 0:
                        evs[-1] = (0, evs[-1][1] + ticks)
                    else:
                        evs.append((note, ticks))
        return result

    # --- ABC ------------------------------------------------------------------------------------
    def abc(self):
        out = ['X:1\n', f'T:Scorix benchmark song, {self.measures} measures, seed {self.seed}\n',
               'M:4/4\n', 'L:1/64\n', 'Q:1/4=120\n', 'K:C\n']
        for v in range(VOICES):
            out.append(f'V:{v + 1}\n')
        for first, count, repeated in self.sections:
            for i in range(first, first + count):
                out.append(self.abc_measure(i, repeated and i == first, repeated and
                                            i == first + count - 1))
        return ''.join(out)

    def abc_measure(self, index, opens, closes):
        notes, key, evaluated = self.played[index]
        key_name = (ABC_SHARP_KEYS if key[1] == '#' else ABC_FLAT_KEYS)[key[0]]
        key_acc = {}
        order = SHARP_ORDER if key[1] == '#' else FLAT_ORDER
        for k in order[:key[0]]:
            key_acc['CDEFGAB'[k]] = 1 if key[1] == '#' else -1
        out = []
        for v in range(VOICES):
            out.append(f'V:{v + 1}\n')
            for ev in evaluated:
                if ev[0] == 'tempo' and v == 0:
                    out.append(f'Q:1/4={max(1, round(120 * ev[1]))}\n')
                elif ev[0] == 'volume' and ev[1] == v:
                    out.append(f'%%MIDI control 7 {round(ev[2] * 127)}\n')
                elif ev[0] == 'pitch' and ev[1] == v:
                    bend = clamp(round(8192 * ev[2]), 0, 16383)
                    out.append(f'%%MIDI pitchbend {bend >> 7} {bend & 127}\n')
                elif ev[0] == 'instrument' and ev[1] == v:
                    out.append(f'%%MIDI program {INSTRUMENTS[ev[2]][1]}\n')
            line = ['|:' if opens else '', f'[K:{key_name}]' if index % SECTION_MEASURES == 0 or
                    index == 0 else '']
            line.append(self.abc_voice(notes[v][1], key_acc))
            line.append(':|\n' if closes else '|\n')
            out.append(''.join(line))
        return ''.join(out)

    def abc_voice(self, tokens, key_acc):
        out = []
        touched = set()   # letters given an accidental in this bar: every later one is spelled out
        i = 0
        while i < len(tokens):
            note, ticks, staccato, triplet, tied = tokens[i]
            if triplet:
                # Three notes in the time of two: I: is a triplet eighth, S: a triplet sixteenth.
                out.append('(3')
                for note, ticks, staccato, _, _ in tokens[i:i + 3]:
                    out.append(self.abc_note(note, ticks * 3 // 2, staccato, key_acc, touched))
                i += 3
                continue
            out.append(self.abc_note(note, ticks, staccato, key_acc, touched) + ('-' if tied else ''))
            i += 1
        return ''.join(out)

    @staticmethod
    def abc_note(note, ticks, staccato, key_acc, touched):
        units = ticks // 3
        length = '' if units == 1 else str(units)
        if note == 0:
            return 'z' + length
        pc = note % 12
        naturals = {0: 'C', 2: 'D', 4: 'E', 5: 'F', 7: 'G', 9: 'A', 11: 'B'}
        if pc in naturals:
            letter, alter = naturals[pc], 0
        else:
            letter, alter = naturals[pc - 1], 1
        octave = note // 12 - 5   # 0: C D ... B (middle octave)
        if key_acc.get(letter, 0) != alter or letter in touched:
            out = {1: '^', -1: '_', 0: '='}[alter]
            touched.add(letter)
        else:
            out = ''
        name = letter if octave <= 0 else letter.lower()
        if octave <= 0:
            name += ',' * (-octave)
        else:
            name += "'" * (octave - 1)
        return ('.' if staccato else '') + out + name + length


def played(song):
    return song.measures * (1 + song.loops) if song.loops else played_measures(song.measures)


def loop_song(seed):
    """A short text that the tick limit allows to be played the most times: repeats carry the load."""
    return Song(seed, SECTION_MEASURES, MAX_MEASURES_PLAYED // SECTION_MEASURES - 1)


def parse_size(text):
    text = text.strip().upper()
    if text == 'MAX':
        return None
    mult = 1
    if text.endswith('K'):
        mult, text = 1024, text[:-1]
    return int(text) * mult


def song_for_size(seed, target, kind='mus'):
    """The shortest song whose text (Scorix or ABC) reaches target bytes, within the tick limit."""
    top = max_written_measures()
    if target is None:
        return Song(seed, top)
    lo, hi = 1, top
    while lo < hi:
        mid = (lo + hi) // 2
        song = Song(seed, mid)
        size = len(song.text) if kind == 'mus' else len(song.abc())
        if size >= target:
            hi = mid
        else:
            lo = mid + 1
    return Song(seed, lo)


def abc_of_size(seed, target):
    """An ABC tune of the same music, as many measures as reach target bytes (no tick limit in ABC)."""
    n = 1
    while len(Song(seed, n).abc()) < target:
        n *= 2
    lo, hi = n // 2 + 1 if n > 1 else 1, n
    while lo < hi:
        mid = (lo + hi) // 2
        if len(Song(seed, mid).abc()) >= target:
            hi = mid
        else:
            lo = mid + 1
    return Song(seed, lo)


def write(path, text):
    with open(path, 'w', newline='\n') as f:
        f.write(text)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--out', required=True, help='directory for the songs and manifest.json')
    ap.add_argument('--sizes', default='2K,4K,8K,16K,32K,max,loop',
                    help='comma-separated byte sizes (K = 1024), max (the most the tick limit allows) '
                         'and loop (one short part repeated up to the tick limit)')
    ap.add_argument('--seed', type=int, default=1)
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    manifest = []
    for size_text in args.sizes.split(','):
        size_text = size_text.strip().lower()
        song = loop_song(args.seed) if size_text == 'loop' else song_for_size(args.seed,
                                                                               parse_size(size_text))
        name = f'song{size_text}'
        write(os.path.join(args.out, name + '.mus'), song.text)
        entry = {'name': name, 'mus': name + '.mus', 'bytes': len(song.text),
                 'measures': song.measures, 'played_measures': played(song),
                 'ticks_per_voice': played(song) * MEASURE_TICKS,
                 'events': sum(len(e) for e in song.voice_events())}
        if not song.loops:  # ABC repeats a part once only
            abc_text = song.abc()
            same = abc_of_size(args.seed, len(song.text)).abc()
            write(os.path.join(args.out, name + '.abc'), abc_text)
            write(os.path.join(args.out, name + '-samesize.abc'), same)
            entry.update({'abc': name + '.abc', 'abc_bytes': len(abc_text),
                          'abc_samesize': name + '-samesize.abc', 'abc_samesize_bytes': len(same)})
        manifest.append(entry)
    with open(os.path.join(args.out, 'manifest.json'), 'w') as f:
        json.dump(manifest, f, indent=1)
    for m in manifest:
        abc = (f"; ABC {m['abc_bytes']} bytes, same-size ABC {m['abc_samesize_bytes']} bytes"
               if 'abc' in m else '')
        print(f"{m['name']:>10}: {m['bytes']:6d} bytes, {m['measures']:3d} measures "
              f"({m['played_measures']} played, {m['ticks_per_voice']} ticks), {m['events']} events{abc}")
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
