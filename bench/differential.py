#!/usr/bin/env python3
"""Two scorix-build binaries over the same inputs: standard output, standard error, exit status and
.ROL bytes must agree. Inputs: generated songs (bench/songgen.py) of many seeds and sizes, the same with
random edits, the fuzz corpus, the fuzz corpus edited, and random texts of the notation's characters.

    bench/differential.py OLD_SCORIX_BUILD NEW_SCORIX_BUILD [--count N] [--seed S]

Every run is made with --screen, so the last screen of each build is compared too. Prints how many
inputs were built and each one that differed; exits 1 when any did.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import songgen  # noqa: E402

ALPHABET = "0123456789ABCDEF+-*@WHQISTX.:$'\",~#&%!<>^KVM|PRN=()GZ \n\n  \t\r\x1a\x80/abcqwh;"


def edited(text, rng, edits):
    chars = list(text)
    for _ in range(edits):
        op = rng.randrange(3)
        at = rng.randrange(len(chars) + 1)
        if op == 0 or not chars:
            chars.insert(at, rng.choice(ALPHABET))
        elif op == 1 and at < len(chars):
            del chars[at]
        elif at < len(chars):
            chars[at] = rng.choice(ALPHABET)
    return ''.join(chars)


def inputs(count, rng):
    corpus_dir = os.path.join(HERE, '..', 'fuzz', 'corpus')
    corpus = []
    for name in sorted(os.listdir(corpus_dir)):
        with open(os.path.join(corpus_dir, name), 'rb') as f:
            corpus.append(f.read())
    for data in corpus:
        yield data
    sizes = [None, 256, 1024, 2048, 4096, 8192]
    songs = {}
    n = len(corpus)
    while n < count:
        kind = n % 5
        if kind in (0, 1):  # a generated song, as it is or edited
            seed, size = rng.randrange(1, 40), rng.choice(sizes)
            if (seed, size) not in songs:
                songs[(seed, size)] = songgen.song_for_size(seed, size).text
            text = songs[(seed, size)]
            if kind == 1:
                text = edited(text, rng, rng.randrange(1, 12))
            yield text.encode('latin-1')
        elif kind == 2:  # the corpus edited
            yield edited(rng.choice(corpus).decode('latin-1'), rng, rng.randrange(1, 8)).encode('latin-1')
        elif kind == 3:  # random notation
            yield ''.join(rng.choice(ALPHABET) for _ in range(rng.randrange(1, 400))).encode('latin-1')
        else:  # random bytes
            yield bytes(rng.randrange(256) for _ in range(rng.randrange(0, 200)))
        n += 1


def run(binary, work, data):
    for entry in os.listdir(work):
        os.remove(os.path.join(work, entry))
    with open(os.path.join(work, 'SONG.TXT'), 'wb') as f:
        f.write(data)
    r = subprocess.run([binary, '--screen', 'SONG.TXT'], cwd=work, capture_output=True, timeout=60)
    rol = b''
    if os.path.exists(os.path.join(work, 'SONG.ROL')):
        with open(os.path.join(work, 'SONG.ROL'), 'rb') as f:
            rol = f.read()
    return r.returncode, r.stdout, r.stderr, rol


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('old')
    ap.add_argument('new')
    ap.add_argument('--count', type=int, default=5000)
    ap.add_argument('--seed', type=int, default=14)
    args = ap.parse_args(argv)
    rng = random.Random(args.seed)
    old, new = os.path.abspath(args.old), os.path.abspath(args.new)
    root = tempfile.mkdtemp(prefix='scorix-diff-')
    differing = 0
    built = 0
    written = 0
    try:
        dirs = [os.path.join(root, 'old'), os.path.join(root, 'new')]
        for d in dirs:
            os.makedirs(d)
        for data in inputs(args.count, rng):
            a = run(old, dirs[0], data)
            b = run(new, dirs[1], data)
            built += 1
            written += a[0] == 0
            if a != b:
                differing += 1
                what = [k for k, x, y in zip(('status', 'stdout', 'stderr', 'rol'), a, b) if x != y]
                print(f'differs in {", ".join(what)}: {data[:120]!r}')
                if differing == 1:
                    keep = os.path.join(root, 'first-difference.txt')
                    with open(keep, 'wb') as f:
                        f.write(data)
                    print(f'  kept in {keep}')
    finally:
        if differing == 0:
            shutil.rmtree(root, ignore_errors=True)
    print(f'{built} inputs built by both ({written} written as .ROL files), {differing} differed')
    return 1 if differing else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
