"""make scores: the first page of each example's sheet music, as MuseScore 3 sees its MIDI file.

Builds every examples/*.scx with `scorix-build --midi`, has MuseScore (Debian musescore3, run
headless) import each MIDI file, export it as MusicXML and as PNG pictures of its pages, and keeps
the first page as docs/scores/NAME.png. Fails when MuseScore cannot import a file or its score holds
another number of notes than the MIDI file (a note MuseScore ties over a bar line counts once).

    python3 tools/make_scores.py --build build [--out docs/scores]
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

try:
    import mido
except ImportError:  # a Python of its own beside Debian's: use Debian's modules
    sys.path.append("/usr/lib/python3/dist-packages")
    import mido

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MSCORE = "mscore3"


def midi_notes(path):
    """The notes of a MIDI file: its note-ons of a velocity above 0."""
    return sum(1 for track in mido.MidiFile(path).tracks for msg in track
               if msg.type == "note_on" and msg.velocity > 0)


def score_notes(path):
    """The notes of a MusicXML score: its pitched or unpitched notes that are not rests and do not
    carry on a note tied to them."""
    count = 0
    for note in ET.parse(path).getroot().iter("note"):
        if note.find("rest") is not None:
            continue
        if any(tie.get("type") == "stop" for tie in note.findall("tie")):
            continue
        count += 1
    return count


def mscore(*args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run([MSCORE, *args], env=env, capture_output=True, text=True, timeout=300)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build with scorix-build")
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "scores"), help="where the pictures go")
    args = ap.parse_args()
    if not shutil.which(MSCORE):
        sys.exit("make scores: MuseScore 3 is not installed (Debian: apt-get install musescore3)")
    os.makedirs(args.out, exist_ok=True)
    failed = False
    with tempfile.TemporaryDirectory(prefix="scorix-scores.") as work:
        for source in sorted(glob.glob(os.path.join(ROOT, "examples", "*.scx"))):
            name = os.path.basename(source).split(".")[0]
            built = subprocess.run([os.path.join(args.build, "scorix-build"), "--midi", "-o", work, source],
                                   capture_output=True, text=True)
            midi = os.path.join(work, name + ".MID")
            if built.returncode != 0 or not os.path.exists(midi):
                print(f"{name}: scorix-build --midi failed: {built.stderr.strip()}", file=sys.stderr)
                failed = True
                continue
            xml = os.path.join(work, name + ".musicxml")
            exported = mscore("-o", xml, midi)
            if exported.returncode != 0 or not os.path.exists(xml):
                print(f"{name}: MuseScore cannot import {midi}: {exported.stderr.strip()[-400:]}",
                      file=sys.stderr)
                failed = True
                continue
            want, got = midi_notes(midi), score_notes(xml)
            if want != got:
                print(f"{name}: the MIDI file holds {want} notes, MuseScore's score {got}", file=sys.stderr)
                failed = True
                continue
            pages = os.path.join(work, name + ".png")
            drawn = mscore("-r", "100", "-o", pages, midi)
            first = os.path.join(work, name + "-1.png")
            if drawn.returncode != 0 or not os.path.exists(first):
                print(f"{name}: MuseScore drew no page: {drawn.stderr.strip()[-400:]}", file=sys.stderr)
                failed = True
                continue
            shutil.copyfile(first, os.path.join(args.out, name + ".png"))
            print(f"{name}: {got} notes, {os.path.join(args.out, name + '.png')}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
