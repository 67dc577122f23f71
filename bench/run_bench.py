#!/usr/bin/env python3
"""make bench: generate the songs, time the build in process and as a program beside cat and abc2midi,
measure peak memory, check that the cost grows linearly with the text, and print the ratios.

Everything is measured in one run on this machine; the targets are ratios, so they do not depend on
how fast the machine is. Results go to OUT/results.json and OUT/summary.md as well as the terminal.
"""

import argparse
import json
import os
import platform
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, HERE)
import songgen  # noqa: E402

TARGETS = {
    'cat': 1.5,          # scorix-build / cat at most
    'abc2midi': 5.0,     # abc2midi / scorix-build at least
    'mb_per_s': 200.0,   # in-process pipeline, MB of source per second, at least
    'peak_mb': 8.0,      # peak resident memory of scorix-build, below
    'linear': 0.15,      # largest relative deviation from a straight line, at most
}


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def machine():
    model = ''
    try:
        with open('/proc/cpuinfo') as f:
            for line in f:
                if line.startswith('model name'):
                    model = line.split(':', 1)[1].strip()
                    break
    except OSError:
        pass
    return {'nproc': os.cpu_count(), 'cpu': model or platform.processor(), 'kernel': platform.release()}


def google_benchmark(bench_bin, songs_dir, out, min_time, repetitions=10):
    path = os.path.join(out, 'pipeline.json')
    # The fastest of ten runs: other work on the machine only ever makes a run slower.
    run([bench_bin, f'--songs={songs_dir}', f'--benchmark_min_time={min_time}',
         f'--benchmark_repetitions={repetitions}', '--benchmark_format=console',
         f'--benchmark_out={path}', '--benchmark_out_format=json'],
        stdout=subprocess.DEVNULL)
    with open(path) as f:
        data = json.load(f)
    results = {}
    for b in data['benchmarks']:
        if b.get('run_type') != 'iteration':
            continue
        stage, song = b['run_name'].split('/')[:2]
        scale = {'ns': 1e-9, 'us': 1e-6, 'ms': 1e-3, 's': 1.0}[b['time_unit']]
        seconds = b['real_time'] * scale
        if song in results and stage in results[song] and results[song][stage]['seconds'] <= seconds:
            continue
        results.setdefault(song, {})[stage] = {
            'seconds': seconds,
            'bytes_per_second': b['bytes'] / seconds,
            'events_per_second': b['events'] / seconds,
            'bytes': b['bytes'], 'interpreted': b['interpreted'], 'events': b['events']}
    return results


def hyperfine(commands, out, name, runs, rounds=5):
    """Seconds per command: hyperfine runs them all one after the other in each of a few rounds, and
    each command keeps the lowest of its round medians. On a machine shared with other work a
    stretch of runs can take a third longer; the rounds put every command through the quiet and the
    busy stretches alike, so the ratios between them hold."""
    best = {}
    for r in range(rounds):
        path = os.path.join(out, f'{name}-{r}.json')
        cmd = ['hyperfine', '-N', '--warmup', '10', '--runs', str(max(10, runs // rounds)),
               '--style', 'none', '--export-json', path]
        for label, command in commands:
            cmd += ['-n', label, command]
        run(cmd, stdout=subprocess.DEVNULL)
        with open(path) as f:
            data = json.load(f)
        for result in data['results']:
            label = result['command']
            best[label] = min(best.get(label, float('inf')), result['median'])
    return best


# The stages of a build as callgrind names their functions.
STAGES = {'interpreter': 'runInterpreter(', 'loading pass': 'loadSourceBytes(', 'writer': 'writeRol('}


def instructions(command, out):
    """Instructions one run executes, counted by callgrind, in all and in each stage (the stage's
    function with everything it calls): the same for the same binary and input whatever else the
    machine does. None when valgrind is not installed."""
    if not shutil.which('valgrind'):
        return None
    path = os.path.join(out, 'callgrind.out')
    r = subprocess.run(['valgrind', '--tool=callgrind', f'--callgrind-out-file={path}'] + command,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    counts = {}
    for line in r.stderr.splitlines():
        if 'Collected' in line:
            counts['total'] = int(line.split(':')[1].split()[0])
    annotated = subprocess.run(['callgrind_annotate', '--inclusive=yes', path], capture_output=True,
                               text=True).stdout
    for stage, function in STAGES.items():
        # The costliest line of the function is its outermost call: a repeat runs the interpreter
        # again inside itself, and callgrind lists that call apart.
        for line in annotated.splitlines():
            if f':{function}' in line:
                counts[stage] = int(line.split()[0].replace(',', ''))
                break
    return counts if 'total' in counts else None
def peak_rss_kb(command, times=5):
    """Largest resident set of a command, from GNU time (the kernel's own high-water mark)."""
    peak = 0
    for _ in range(times):
        r = subprocess.run(['/usr/bin/time', '-f', '%M'] + command, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True, check=True)
        peak = max(peak, int(r.stderr.strip().splitlines()[-1]))
    return peak


def line_fit(points):
    """Least squares y = a + b x, and the largest distance of a point from the line as a share of the
    largest y: how far the cost bends away from a straight line over the whole range of sizes."""
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    b = sum((x - mx) * (y - my) for x, y in points) / sxx
    a = my - b * mx
    worst = max(abs(y - (a + b * x)) for x, y in points) / max(y for _, y in points)
    return a, b, worst


def mark(ok):
    return 'met' if ok else 'MISSED'


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--build', default='build', help='the build directory (scorix-build, scorix_bench)')
    ap.add_argument('--out', help='working directory (default BUILD/bench)')
    ap.add_argument('--runs', type=int, default=300, help='hyperfine runs per command at least')
    ap.add_argument('--min-time', default='0.05', help='Google Benchmark seconds per benchmark')
    ap.add_argument('--strict', action='store_true', help='exit 1 when a target is missed')
    args = ap.parse_args(argv)
    out = os.path.abspath(args.out or os.path.join(args.build, 'bench'))
    songs_dir = os.path.join(out, 'songs')
    rol_dir = os.path.join(out, 'rol')
    for d in (songs_dir, rol_dir):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    scorix_build = os.path.abspath(os.path.join(args.build, 'scorix-build'))
    bench_bin = os.path.abspath(os.path.join(args.build, 'scorix_bench'))
    write_floor = os.path.abspath(os.path.join(args.build, 'write_floor'))
    for tool in ('hyperfine', 'abc2midi', '/usr/bin/time'):
        if not shutil.which(tool):
            sys.exit(f'run_bench: {tool} is missing (Debian packages hyperfine, abcmidi, time)')

    run([sys.executable, os.path.join(HERE, 'songgen.py'), '--out', songs_dir], stdout=subprocess.DEVNULL)
    with open(os.path.join(songs_dir, 'manifest.json')) as f:
        manifest = {m['name']: m for m in json.load(f)}
    # Every song must build silently: a warning would mean the generator wrote a faulty song.
    for m in manifest.values():
        r = subprocess.run([scorix_build, '-o', rol_dir, os.path.join(songs_dir, m['mus'])],
                           capture_output=True, text=True)
        if r.returncode != 0 or r.stderr:
            sys.exit(f"run_bench: {m['mus']} does not build cleanly:\n{r.stderr}")
    top = manifest['songmax']
    song = os.path.join(songs_dir, top['mus'])

    print('songs: ' + ', '.join(f"{n} {m['bytes']} B" for n, m in manifest.items()))
    print('in-process pipeline (Google Benchmark) ...', flush=True)
    gb = google_benchmark(bench_bin, songs_dir, out, args.min_time)

    print('scorix-build beside cat and abc2midi (hyperfine) ...', flush=True)
    side = hyperfine([
        ('scorix-build', f'{scorix_build} -o {rol_dir} {song}'),
        ('cat', f'cat {song}'),
        # What writing a file of the output's size costs on this disk by itself.
        ('cp', f"cp {os.path.join(rol_dir, 'songmax.ROL')} {os.path.join(rol_dir, 'copy.ROL')}"),
        # The song read and a file of the output's size put in place as scorix-build does it.
        ('write floor', f"{write_floor} {song} {os.path.join(rol_dir, 'floor.ROL')} "
                        f"{os.path.getsize(os.path.join(rol_dir, 'songmax.ROL'))}"),
        ('abc2midi same size', f"abc2midi {os.path.join(songs_dir, top['abc_samesize'])} "
                               f"-o {os.path.join(rol_dir, 'samesize.mid')} -silent"),
        ('abc2midi same music', f"abc2midi {os.path.join(songs_dir, top['abc'])} "
                                f"-o {os.path.join(rol_dir, 'samemusic.mid')} -silent"),
    ], out, 'side_by_side', args.runs)

    print('scorix-build at every size (hyperfine) ...', flush=True)
    sizes = hyperfine([(n, f"{scorix_build} -o {rol_dir} {os.path.join(songs_dir, m['mus'])}")
                       for n, m in manifest.items()], out, 'sizes', max(100, args.runs // 3))

    print('peak memory (GNU time) ...', flush=True)
    peak_kb = peak_rss_kb([scorix_build, '-o', rol_dir, song])
    cat_kb = peak_rss_kb(['cat', song])
    print('instructions (callgrind) ...', flush=True)
    counted = instructions([scorix_build, '-o', rol_dir, song], out)
    # The MIDI file of the same build, and scorix-rol2mid on the .ROL it wrote.
    with_midi = instructions([scorix_build, '--midi', '-o', rol_dir, song], out)
    rol2mid = instructions([os.path.join(args.build, 'scorix-rol2mid'), '-o',
                            os.path.join(rol_dir, 'rol2mid.mid'), os.path.join(rol_dir, 'songmax.ROL')], out)

    t_build = side['scorix-build']
    t_cat = side['cat']
    t_cp = side['cp']
    t_floor = side['write floor']
    t_abc = side['abc2midi same size']
    t_abc_music = side['abc2midi same music']
    pipe = gb['songmax']['pipeline']
    mbps = pipe['bytes_per_second'] / 1e6
    # Linear growth: in process the pipeline's time against the characters it interprets, and the
    # program's time against the bytes of its file, over the songs of every size; the song that is one
    # short part repeated must then cost no more than the line says for the characters it interprets.
    plain = [n for n in manifest if n != 'songloop']
    inproc = [(gb[n]['pipeline']['interpreted'], gb[n]['pipeline']['seconds']) for n in plain]
    a_in, b_in, worst_in = line_fit(inproc)
    loop = gb['songloop']['pipeline']
    loop_excess = loop['seconds'] / (a_in + b_in * loop['interpreted']) - 1
    prog = [(manifest[n]['bytes'], sizes[n]) for n in plain]
    a_pr, b_pr, worst_pr = line_fit(prog)
    worst = max(worst_in, worst_pr, loop_excess)

    checks = {
        'cat': (t_build / t_cat, t_build / t_cat <= TARGETS['cat']),
        'abc2midi': (t_abc / t_build, t_abc / t_build >= TARGETS['abc2midi']),
        'mb_per_s': (mbps, mbps >= TARGETS['mb_per_s']),
        'peak_mb': (peak_kb / 1024, peak_kb / 1024 < TARGETS['peak_mb']),
        'linear': (worst, worst <= TARGETS['linear']),
    }
    info = machine()
    lines = []
    lines.append(f"Machine: {info['cpu']}, {info['nproc']} CPUs, Linux {info['kernel']}")
    lines.append(f"Largest song: {top['bytes']} bytes, {top['measures']} measures written, "
                 f"{top['played_measures']} played ({top['ticks_per_voice']} ticks per voice), "
                 f"{int(pipe['events'])} events; ABC of the same size {top['abc_samesize_bytes']} bytes, "
                 f"of the same music {top['abc_bytes']} bytes")
    lines.append('')
    lines.append('| Target | Measured | Goal | |')
    lines.append('|---|---|---|---|')
    lines.append(f"| scorix-build / cat, same file | {checks['cat'][0]:.2f}× "
                 f"({t_build * 1e3:.3f} ms / {t_cat * 1e3:.3f} ms; cp of the .ROL file "
                 f"{t_cp * 1e3:.3f} ms, {t_cp / t_cat:.2f}×; the song read and a file of the .ROL's "
                 f"size put in place, nothing else, {t_floor * 1e3:.3f} ms, {t_floor / t_cat:.2f}×) | "
                 f"≤ {TARGETS['cat']}× | "
                 f"{mark(checks['cat'][1])} |")
    lines.append(f"| abc2midi / scorix-build, same-size tune | {checks['abc2midi'][0]:.1f}× "
                 f"({t_abc * 1e3:.3f} ms; same music {t_abc_music * 1e3:.3f} ms, "
                 f"{t_abc_music / t_build:.1f}×) | ≥ {TARGETS['abc2midi']}× | "
                 f"{mark(checks['abc2midi'][1])} |")
    lines.append(f"| in-process pipeline | {mbps:.0f} MB/s, "
                 f"{pipe['events_per_second'] / 1e6:.0f} M events/s | ≥ {TARGETS['mb_per_s']:.0f} MB/s | "
                 f"{mark(checks['mb_per_s'][1])} |")
    lines.append(f"| peak memory of scorix-build | {peak_kb / 1024:.2f} MB (cat {cat_kb / 1024:.2f} MB) | "
                 f"< {TARGETS['peak_mb']:.0f} MB | {mark(checks['peak_mb'][1])} |")
    lines.append(f"| linear growth, worst deviation from a line (repeats: {loop_excess * 100:+.0f} %) | "
                 f"{worst * 100:.1f} % | "
                 f"≤ {TARGETS['linear'] * 100:.0f} % | {mark(checks['linear'][1])} |")
    lines.append('')
    lines.append('| Song | Bytes | Interpreted | Load | Interpret | Write | Pipeline | ns/byte | '
                 'ns/interpreted | scorix-build |')
    lines.append('|---|---|---|---|---|---|---|---|---|---|')
    for n, m in manifest.items():
        g = gb[n]
        p = g['pipeline']
        lines.append(
            f"| {n} | {m['bytes']} | {int(p['interpreted'])} | "
            f"{g['load']['bytes_per_second'] / 1e6:.0f} MB/s | "
            f"{g['interpret']['bytes_per_second'] / 1e6:.0f} MB/s | "
            f"{g['write']['events_per_second'] / 1e6:.0f} M ev/s | "
            f"{p['seconds'] * 1e6:.1f} µs | {p['seconds'] * 1e9 / m['bytes']:.2f} | "
            f"{p['seconds'] * 1e9 / p['interpreted']:.2f} | {sizes[n] * 1e3:.3f} ms |")
    lines.append('')
    lines.append(f"In process: {a_in * 1e6:.1f} µs fixed + {b_in * 1e9:.2f} ns per interpreted character "
                 f"(worst deviation {worst_in * 100:.1f} %); the repeated part "
                 f"{loop_excess * 100:+.0f} % against that line. As a program: {a_pr * 1e3:.3f} ms fixed + "
                 f"{b_pr * 1e9:.2f} ns per byte (worst deviation {worst_pr * 100:.1f} %).")
    if counted:
        stages = ', '.join(f"the {stage} {counted[stage] / 1e6:.2f} million" for stage in STAGES
                           if stage in counted)
        lines.append(f"Instructions of one scorix-build run on {os.path.basename(song)} (callgrind): "
                     f"{counted['total'] / 1e6:.2f} million, {counted['total'] / pipe['interpreted']:.1f} "
                     f"per interpreted character; {stages}.")
    if counted and with_midi and rol2mid:
        lines.append('')
        lines.append(f"MIDI: `scorix-build --midi` {with_midi['total'] / 1e6:.2f} million instructions, "
                     f"{(with_midi['total'] / counted['total'] - 1) * 100:+.0f} % (goal at most +30 %); "
                     f"`scorix-rol2mid` on its .ROL {rol2mid['total'] / 1e6:.2f} million, "
                     f"{rol2mid['total'] / counted['total']:.2f} of the build (goal at most 1).")
    text = '\n'.join(lines)
    print()
    print(text)
    with open(os.path.join(out, 'summary.md'), 'w') as f:
        f.write(text + '\n')
    with open(os.path.join(out, 'results.json'), 'w') as f:
        json.dump({'machine': info, 'checks': checks, 'pipeline': gb,
                   'side_by_side': side, 'sizes': sizes, 'instructions': counted,
                   'instructions_midi': with_midi, 'instructions_rol2mid': rol2mid,
                   'peak_kb': peak_kb, 'cat_peak_kb': cat_kb}, f, indent=1)
    return 1 if args.strict and not all(ok for _, ok in checks.values()) else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
