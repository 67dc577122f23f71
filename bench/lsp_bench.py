#!/usr/bin/env python3
"""The language server's latency on the largest benchmark song (songmax): from a change sent to its
diagnostics received, and from a hover request to its answer, as an editor sees them over stdio; and
a burst of changes; and a slow build replaced by the next change.

    python3 bench/lsp_bench.py [--build DIR] [--rounds N]

Prints the median, the 90th percentile and the largest time of each; a measurement, not a test.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from lspclient import LspClient  # noqa: E402

URI = "file:///bench/songmax.scx"


def summary(name, seconds):
    ms = sorted(s * 1000 for s in seconds)
    p90 = ms[int(len(ms) * 0.9) - 1]
    print(f"{name:<28} median {statistics.median(ms):7.3f} ms   p90 {p90:7.3f} ms   max {ms[-1]:7.3f} ms"
          f"   ({len(ms)} rounds)")


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--rounds", type=int, default=200)
    args = ap.parse_args(argv)
    with tempfile.TemporaryDirectory() as songs:
        subprocess.run([sys.executable, os.path.join(HERE, "songgen.py"), "--out", songs, "--sizes", "max"],
                       check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(songs, "songmax.mus")) as f:
            song = f.read()
    lines = song.split("\n")
    middle = next(n for n in range(len(lines) // 2, len(lines)) if lines[n].startswith("V1 "))
    # A change in the middle of the song: an articulation mark that stands alone, and back.
    broken = "\n".join(lines[:middle] + [lines[middle] + " ,"] + lines[middle + 1:])
    print(f"songmax: {len(song)} bytes, {len(lines)} lines")

    client = LspClient(os.path.join(args.build, "scorix-lsp"))
    client.open(URI, song)
    client.diagnostics(URI, 1)

    changes = []
    for version in range(2, args.rounds + 2):
        text = broken if version % 2 else song
        start = time.perf_counter()
        client.change(URI, text, version)
        got = client.diagnostics(URI, version)
        changes.append(time.perf_counter() - start)
        assert bool(got["diagnostics"]) == (text is broken), got
    version = args.rounds + 1

    # A note to hover on: the first place of voice 1's line in the middle that the server calls a note.
    client.change(URI, song, version + 1)
    client.diagnostics(URI, version + 1)
    place = None
    for column in range(len(lines[middle])):
        params = {"textDocument": {"uri": URI}, "position": {"line": middle, "character": column}}
        if client.request("textDocument/hover", params)["result"]:
            place = params
            break
    assert place, "no note on the line"
    hovers = []
    for _ in range(args.rounds):
        start = time.perf_counter()
        assert client.request("textDocument/hover", place)["result"]
        hovers.append(time.perf_counter() - start)

    # Bursts of ten changes in one write: the diagnostics of the last, and none of those before it.
    bursts, published = [], 0
    version += 1
    for _ in range(max(1, args.rounds // 10)):
        start = time.perf_counter()
        for i in range(10):
            version += 1
            client.notify("textDocument/didChange",
                          {"textDocument": {"uri": URI, "version": version},
                           "contentChanges": [{"text": broken if i % 2 else song}]})
        client.diagnostics(URI, version)
        bursts.append(time.perf_counter() - start)
        published += 1 + len([m for m in client.notifications if m.get("method") == "textDocument/publishDiagnostics"])
        client.notifications.clear()

    # A build that runs to the bound of a build (tens of milliseconds), replaced at once by the song:
    # the time to the song's diagnostics, beside the slow build's own.
    slow = "Q PA " + "$" * 1000 + " PB " + "RA" * 100 + " PC " + "RB" * 100 + " PD RC RC PE\n"
    alone, replaced = [], []
    for _ in range(max(1, args.rounds // 10)):
        version += 1
        start = time.perf_counter()
        client.change(URI, slow, version)
        client.diagnostics(URI, version)
        alone.append(time.perf_counter() - start)
        version += 2
        start = time.perf_counter()
        client.change(URI, slow + "K", version - 1)
        time.sleep(0.002)  # the slow build has begun
        client.change(URI, song, version)
        client.diagnostics(URI, version)
        replaced.append(time.perf_counter() - start)
        client.notifications.clear()

    summary("change to diagnostics", changes)
    summary("hover", hovers)
    summary("burst of 10 to diagnostics", bursts)
    print(f"diagnostics published per burst of 10 changes: {published / len(bursts):.2f}")
    summary("slow build alone", alone)
    summary("slow build, then the song", replaced)
    client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
