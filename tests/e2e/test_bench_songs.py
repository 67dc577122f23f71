#!/usr/bin/env python3
"""The benchmark songs are real songs: scorix-build writes them without a word, every voice of the .ROL
file holds exactly the notes and rests the generator meant, and abc2midi reads the ABC tune of the same
music without a complaint. A fault in either generator would make every benchmark figure meaningless."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get('SCORIX_SOURCE_DIR', os.path.join(os.path.dirname(__file__), '..', '..'))
BIN_DIR = os.environ.get('SCORIX_BIN_DIR', os.path.join(SOURCE_DIR, 'build'))
sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.join(SOURCE_DIR, 'bench'))

import songgen  # noqa: E402


def read_rol(data):
    """(voice lengths, tempo count, per voice (total ticks, [(note, ticks)])) of a .ROL file."""
    lengths = struct.unpack_from('<11h', data, 54)
    pos = 201
    tempo_count, = struct.unpack_from('<h', data, pos)
    pos += 2 + 6 * tempo_count
    voices = []
    for _ in range(11):
        pos += 15
        total, = struct.unpack_from('<h', data, pos)
        pos += 2
        notes, ticks = [], 0
        while ticks < total:
            note, length = struct.unpack_from('<Hh', data, pos)
            pos += 4
            notes.append((note, length))
            ticks += length
        voices.append((total, notes))
        for record in (14, 6, 6):  # instrument, volume and pitch tracks, each behind its name
            pos += 15
            count, = struct.unpack_from('<h', data, pos)
            pos += 2 + record * count
    if pos != len(data):
        raise AssertionError(f'the file has {len(data) - pos} bytes beyond its last track')
    return lengths, tempo_count, voices


def written_events(events):
    """What the writer keeps of a voice: one trailing rest dropped, a voice of only rest empty."""
    events = list(events)
    if len(events) >= 2 and events[-1][0] == 0:
        events.pop()
    if events and events[0][0] == 0 and len(events) == 1:
        return []
    return events


class BenchSongsTest(unittest.TestCase):
    def build(self, song, name):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, name)
            with open(path, 'w', newline='\n') as f:
                f.write(song.text)
            run = subprocess.run([os.path.join(BIN_DIR, 'scorix-build'), '-o', tmp, path],
                                 capture_output=True, text=True, timeout=60)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(run.stderr, '', 'a measure or voice warning means the generator is wrong')
            with open(os.path.join(tmp, name.split('.')[0] + '.ROL'), 'rb') as f:
                return f.read()

    def check_song(self, song, name):
        lengths, tempo_count, voices = read_rol(self.build(song, name))
        expected = song.voice_events()
        for v in range(11):
            with self.subTest(voice=v + 1):
                want = written_events(expected[v]) if v < songgen.VOICES else []
                total, notes = voices[v]
                self.assertEqual(notes, want)
                self.assertEqual(total, sum(t for _, t in want))
                self.assertEqual(lengths[v], total)
                self.assertLessEqual(total, songgen.MAX_VOICE_TICKS)
        self.assertGreater(tempo_count, 1, 'the song changes tempo')
        return voices

    def test_largest_song_fills_the_tick_limit(self):
        song = songgen.Song(1, songgen.max_written_measures())
        voices = self.check_song(song, 'songmax.mus')
        # The last measure that still fits: one more would pass 32,767 ticks.
        self.assertEqual(songgen.played(song), songgen.MAX_MEASURES_PLAYED)
        self.assertGreater(max(len(n) for _, n in voices), 2560, 'a voice outgrows its first buffer')

    def test_short_part_repeated_to_the_limit(self):
        song = songgen.loop_song(3)
        self.check_song(song, 'loop.mus')
        self.assertGreater(songgen.played(song), 40 * song.measures)

    def test_small_song(self):
        self.check_song(songgen.Song(7, 5), 'small.mus')

    def test_abc_tune_reads_cleanly(self):
        song = songgen.Song(1, songgen.max_written_measures())
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, 'tune.abc')
            with open(path, 'w', newline='\n') as f:
                f.write(song.abc())
            run = subprocess.run(['abc2midi', path, '-o', os.path.join(tmp, 'tune.mid')],
                                 capture_output=True, text=True, timeout=60)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            output = run.stdout + run.stderr
            self.assertNotIn('Warning', output)
            self.assertNotIn('Error', output)
            with open(os.path.join(tmp, 'tune.mid'), 'rb') as f:
                midi = f.read()
            self.assertEqual(midi[:4], b'MThd')
            tracks = struct.unpack_from('>H', midi, 10)[0]
            self.assertGreaterEqual(tracks, songgen.VOICES)


if __name__ == '__main__':
    unittest.main()
