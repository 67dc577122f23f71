#!/usr/bin/env python3
"""The Vim files (editors/vim) in the real Vim: file type, syntax groups, comments and :make."""
import json
import os
import subprocess
import unittest

import notation_table as table

VIM_DIR = os.path.join(os.path.abspath(table.SOURCE_DIR), "editors", "vim")
BIN_DIR = os.path.abspath(os.environ.get("SCORIX_BIN_DIR", os.path.join(table.SOURCE_DIR, "build")))

GROUPS = {
    "comment": "scorixComment", "note": "scorixNote", "accidental": "scorixAccidental",
    "duration": "scorixDuration", "duration-modifier": "scorixDurationModifier",
    "articulation": "scorixArticulation", "tie": "scorixTie", "rest": "scorixRest",
    "direction": "scorixDirection", "voice": "scorixVoice", "measure": "scorixMeasure",
    "part": "scorixPart", "repeat": "scorixRepeat", "key": "scorixKey",
    "transposition": "scorixTransposition", "scale-shift": "scorixScaleShift", "tempo": "scorixTempo",
    "beat": "scorixBeat", "special": "scorixSpecial", "special-argument": "scorixSpecialArgument",
}


def vim_string(text):
    return "'" + text.replace("'", "''") + "'"


def run_vim(lines, directory):
    """Runs the Ex lines in vim -es with editors/vim on the runtime path; what they wrote to `out`."""
    out = os.path.join(directory, "out.json")
    script = os.path.join(directory, "test.vim")
    with open(script, "w") as f:
        f.write("\n".join([
            f"set runtimepath^={VIM_DIR}", "filetype plugin on", "syntax on", "let g:out = []",
            *lines,
            f"call writefile([json_encode(g:out)], {vim_string(out)})", "qa!", ""]))
    env = dict(os.environ, PATH=BIN_DIR + os.pathsep + os.environ.get("PATH", ""))
    done = subprocess.run(["vim", "-Nu", "NONE", "-i", "NONE", "-es", "-S", script], cwd=directory, env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    if not os.path.exists(out):
        raise AssertionError(f"vim wrote nothing: {done.stdout!r} {done.stderr!r}")
    with open(out) as f:
        return json.load(f)


class VimFiles(table.SongFilesTest):
    def test_file_type_of_every_song(self):
        cases = self.detection_cases("scorix", "text")
        self.assertGreaterEqual(len(cases), 6)
        lines = []
        for path, _ in cases:
            lines += [f"edit {path}", "call add(g:out, [&filetype, &commentstring])", "bwipeout!"]
        got = run_vim(lines, self.dir)
        for (path, expected), (filetype, commentstring) in zip(cases, got):
            with self.subTest(os.path.basename(path)):
                self.assertEqual(filetype, expected)
                if expected == "scorix":
                    self.assertEqual(commentstring, "/ %s")

    def test_syntax_groups(self):
        cases = list(table.positions())
        lines = []
        current = ""
        for song, line, column, _ in cases:
            # Each song once, its file type as detected.
            if song != current:
                lines += ["bwipeout!", f"edit {self.path_of(song)}"]
                current = song
            lines.append(f"call add(g:out, synIDattr(synID({line}, {column}, 1), 'name'))")
        got = run_vim(lines, self.dir)
        for (song, line, column, kind), group in zip(cases, got):
            with self.subTest(f"{song}:{line}:{column} {kind}"):
                self.assertEqual(group, GROUPS[kind])

    def test_make_fills_the_quickfix_list(self):
        song = os.path.join(self.dir, "broken.scx")
        with open(song, "w") as f:
            # After a tab: the column is a display column, which Vim takes as one (vcol).
            f.write("NQ |4 *Q1 2 3 4\nM2\tQ1 2 (V1=0.5\nM3 Q1 2 3 4 5\n")
        got = run_vim([f"edit {song}", "silent make",
                       "call add(g:out, map(getqflist(), "
                       "'[fnamemodify(bufname(v:val.bufnr), \":t\"), v:val.lnum, v:val.col, v:val.vcol, v:val.type, v:val.text]'))"],
                      self.dir)[0]
        self.assertEqual(got, [["broken.scx", 2, 21, 1, "e", "Incomplete special function"]])
        # The build ran: the compiler writes next to the song, and an error leaves no file.
        self.assertFalse(os.path.exists(os.path.join(self.dir, "BROKEN.ROL")))

    def test_make_lists_warnings_and_writes_the_song(self):
        song = os.path.join(self.dir, "short.scx")
        with open(song, "w") as f:
            f.write("NQ |4 *Q1 2 3 4\nM2 Q1 2\n")
        got = run_vim([f"edit {song}", "silent make",
                       "call add(g:out, map(getqflist(), '[v:val.lnum, v:val.type, v:val.text]'))"],
                      self.dir)[0]
        self.assertEqual(got, [[2, "w", "Measure 2 is short [-Wno-measure]"]])
        self.assertTrue(any(n.upper() == "SHORT.ROL" for n in os.listdir(self.dir)), os.listdir(self.dir))


if __name__ == "__main__":
    unittest.main()
