#!/usr/bin/env python3
"""make bench-play: how fast scorix-play renders a WAV (each emulator, the ode), how soon its first
sound reaches the audio device, and how soon scorix-build --watch shows a build after a save of
songmax, the largest benchmark song.

The first sound is taken at SDL's disk audio driver, which stands where a sound card would: the time
from starting scorix-play to the first audible sample in the file the driver writes. The watch
latency is the time from a save (closed file, or rename over it) to the line that follows the build's
diagnostics. Results go to OUT/play.json and the terminal.
"""

import argparse
import json
import os
import select
import statistics
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import songgen  # noqa: E402

EMULATORS = ('nuked', 'woody', 'satoh', 'ken')
AUDIBLE = 100            # sample value, of 32767
TARGETS = {'wav_x_realtime': 100.0, 'first_sound_ms': 100.0, 'watch_ms': 50.0}


def hyperfine_median(cmd, out, name, runs):
    path = os.path.join(out, f'{name}.json')
    subprocess.run(['hyperfine', '-N', '--warmup', '2', '--runs', str(runs), '--export-json', path, cmd],
                   check=True, stdout=subprocess.DEVNULL)
    with open(path) as f:
        return json.load(f)['results'][0]['median']


def wav_speed(play, rol, out, runs):
    song_seconds = None
    results = {}
    for emulator in EMULATORS:
        wav = os.path.join(out, f'ode-{emulator}.wav')
        seconds = hyperfine_median(f'{play} -e {emulator} -o {wav} {rol}', out, f'wav-{emulator}', runs)
        if song_seconds is None:
            with open(wav, 'rb') as f:
                song_seconds = (os.path.getsize(wav) - 44) / (44100 * 4)
        results[emulator] = {'seconds': seconds, 'x_realtime': song_seconds / seconds}
    return song_seconds, results


def first_audible(path):
    """Index of the first audible stereo frame of a raw 16-bit file, or None."""
    try:
        with open(path, 'rb') as f:
            data = f.read()
    except OSError:
        return None
    values = struct.unpack('<%dh' % (len(data) // 2), data[:len(data) // 2 * 2])
    for i, v in enumerate(values):
        if abs(v) >= AUDIBLE:
            return i // 2
    return None


def first_sound(play, rol, out, rounds):
    """Milliseconds from the start of scorix-play to the first audible sample at the device, each round."""
    times = []
    for r in range(rounds):
        raw = os.path.join(out, f'first-{r}.raw')
        if os.path.exists(raw):
            os.remove(raw)
        env = dict(os.environ, SDL_AUDIODRIVER='disk', SDL_DISKAUDIOFILE=raw)
        start = time.monotonic()
        proc = subprocess.Popen([play, '--quiet', '--to', '2', rol], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seen = None
        while seen is None and time.monotonic() - start < 5:
            if first_audible(raw) is not None:
                seen = time.monotonic()
            else:
                time.sleep(0.0005)
        proc.terminate()
        proc.wait()
        if seen is not None:
            times.append((seen - start) * 1000)
    return times


class Lines:
    """Lines of a pipe, read straight from its descriptor so that select sees what is waiting."""

    def __init__(self, pipe):
        self.fd, self.pending = pipe.fileno(), b''

    def until(self, marks, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            while b'\n' in self.pending:
                line, self.pending = self.pending.split(b'\n', 1)
                if line.startswith(marks):
                    return line
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise RuntimeError('the watch did not report a build')
            chunk = os.read(self.fd, 65536)
            if not chunk:
                raise RuntimeError('the watch ended')
            self.pending += chunk


def watch_latency(build, song, out, saves):
    """Milliseconds from each save of song to the end of its build's report, alternating plain
    writes and saves by rename."""
    with open(song) as f:
        text = f.read()
    proc = subprocess.Popen([build, '-o', out, '--watch', song], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, cwd=out)
    marks = (b'built ', b'no .ROL')
    lines = Lines(proc.stdout)
    try:
        lines.until(marks)
        times = []
        for i in range(saves):
            body = text + ' ' * (i % 2)
            time.sleep(0.05)
            if i % 2:
                tmp = song + '.tmp'
                with open(tmp, 'w') as f:
                    f.write(body)
                start = time.monotonic()
                os.rename(tmp, song)
            else:
                with open(song, 'w') as f:
                    f.write(body)
                start = time.monotonic()
            lines.until(marks)
            times.append((time.monotonic() - start) * 1000)
        return times
    finally:
        proc.terminate()
        proc.wait()


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--build', default='build', help='the build directory (scorix-play, scorix-build)')
    ap.add_argument('--out', help='working directory (default BUILD/bench-play)')
    ap.add_argument('--runs', type=int, default=10, help='hyperfine runs per WAV render')
    ap.add_argument('--rounds', type=int, default=20, help='starts of scorix-play, saves of songmax')
    args = ap.parse_args(argv)
    out = os.path.abspath(args.out or os.path.join(args.build, 'bench-play'))
    os.makedirs(out, exist_ok=True)
    play = os.path.abspath(os.path.join(args.build, 'scorix-play'))
    build = os.path.abspath(os.path.join(args.build, 'scorix-build'))

    subprocess.run([build, '-o', out, os.path.join(SOURCE, 'examples', 'ode.scx')], check=True)
    rol = os.path.join(out, 'ode.ROL')
    subprocess.run([sys.executable, os.path.join(HERE, 'songgen.py'), '--out', out, '--sizes', 'max'],
                   check=True, stdout=subprocess.DEVNULL)

    song_seconds, wav = wav_speed(play, rol, out, args.runs)
    first = first_sound(play, rol, out, args.rounds)
    watch = watch_latency(build, os.path.join(out, 'songmax.mus'), out, args.rounds)

    print(f'WAV of the ode ({song_seconds:.1f} s of music), median of {args.runs} runs:')
    for emulator, r in wav.items():
        print(f"  {emulator:6s} {r['seconds'] * 1000:7.1f} ms  {r['x_realtime']:6.0f}x real time")
    print(f'first sound at the device: median {statistics.median(first):.1f} ms, '
          f'max {max(first):.1f} ms ({len(first)} starts)')
    print(f'watch, save to report on songmax: median {statistics.median(watch):.1f} ms, '
          f'max {max(watch):.1f} ms ({len(watch)} saves)')
    with open(os.path.join(out, 'play.json'), 'w') as f:
        json.dump({'song_seconds': song_seconds, 'wav': wav, 'first_sound_ms': first, 'watch_ms': watch},
                  f, indent=1)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
