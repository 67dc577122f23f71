#!/usr/bin/env python3
"""The VS Code extension (editors/vscode): its TextMate grammar tokenized by vscode-textmate with
vscode-oniguruma on every example and a table of places, and its .vsix packaged by @vscode/vsce.
The npm packages are those of package-lock.json, installed with npm ci into the build directory."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import notation_table as table

EXTENSION = os.path.join(os.path.abspath(table.SOURCE_DIR), "editors", "vscode")
BIN_DIR = os.path.abspath(os.environ.get("SCORIX_BIN_DIR", os.path.join(table.SOURCE_DIR, "build")))
STAGE = os.path.join(BIN_DIR, "vscode-extension")
EXTENSION_FILES = ["package.json", "package-lock.json", "extension.js", "language-configuration.json",
                   ".vscodeignore", "syntaxes", "test"]

SCOPES = {
    "comment": "comment.line.slash.scorix", "note": "constant.other.note.scorix",
    "accidental": "keyword.operator.accidental.scorix", "duration": "storage.type.duration.scorix",
    "duration-modifier": "storage.modifier.duration.scorix",
    "articulation": "keyword.operator.articulation.scorix", "tie": "keyword.operator.tie.scorix",
    "rest": "constant.language.rest.scorix", "direction": "keyword.operator.direction.scorix",
    "voice": "variable.other.voice.scorix", "measure": "entity.name.section.measure.scorix",
    "part": "entity.name.function.part.scorix", "repeat": "keyword.control.repeat.scorix",
    "key": "keyword.other.key.scorix", "transposition": "keyword.other.transposition.scorix",
    "scale-shift": "keyword.other.scale-shift.scorix", "tempo": "constant.numeric.tempo.scorix",
    "beat": "keyword.other.beat.scorix", "special": "support.function.special.scorix",
    "special-argument": "string.unquoted.argument.scorix",
}


# npm's error codes for a registry it cannot reach, or whose certificate it cannot check.
UNREACHABLE = ["ENOTFOUND", "EAI_AGAIN", "ECONNREFUSED", "ECONNRESET", "ETIMEDOUT", "ENETUNREACH",
               "SELF_SIGNED_CERT_IN_CHAIN", "UNABLE_TO_GET_ISSUER_CERT_LOCALLY", "CERT_HAS_EXPIRED"]


def stage_extension():
    """The extension's files copied into the build directory, with the locked npm packages installed
    there (npm ci only when the lock file changed)."""
    os.makedirs(STAGE, exist_ok=True)
    for name in EXTENSION_FILES:
        source, target = os.path.join(EXTENSION, name), os.path.join(STAGE, name)
        if os.path.isdir(source):
            shutil.rmtree(target, ignore_errors=True)
            shutil.copytree(source, target)
        else:
            shutil.copyfile(source, target)
    installed = os.path.join(STAGE, "node_modules", ".installed-lock.json")
    lock = os.path.join(STAGE, "package-lock.json")
    if not os.path.exists(installed) or open(installed, "rb").read() != open(lock, "rb").read():
        done = subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=STAGE, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, timeout=280)
        if done.returncode != 0:
            code = next((c for c in UNREACHABLE if c in done.stderr), None)
            # A machine that cannot reach the npm registry skips these tests; CI must reach it.
            if code and os.environ.get("CI") != "true":
                raise unittest.SkipTest(f"npm ci cannot reach the registry ({code}): the VS Code "
                                        "extension is not tested on this machine")
            raise AssertionError(f"npm ci failed:\n{done.stderr}")
        shutil.copyfile(lock, installed)


class VscodeExtension(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        stage_extension()

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def scopes(self, songs):
        """{path: [(line, column)]} tokenized; {path: [scopes]} in the same order."""
        request = {"grammar": os.path.join(STAGE, "syntaxes", "scorix.tmLanguage.json"),
                   "songs": [{"path": p, "places": places} for p, places in songs.items()]}
        done = subprocess.run(["node", os.path.join(STAGE, "test", "scopes.js")], input=json.dumps(request),
                              capture_output=True, text=True, cwd=STAGE, timeout=60, check=True)
        return dict(zip(songs, json.loads(done.stdout)))

    def test_scopes_at_the_places_of_the_table(self):
        every = table.write_every_command(self.dir)
        cases = list(table.positions())
        songs = {}
        for song, line, column, _ in cases:
            songs.setdefault(every if song is None else table.example_path(song), []).append([line, column])
        got = self.scopes(songs)
        seen = {path: 0 for path in songs}
        for song, line, column, kind in cases:
            path = every if song is None else table.example_path(song)
            scopes = got[path][seen[path]]
            seen[path] += 1
            with self.subTest(f"{song}:{line}:{column} {kind}"):
                self.assertEqual(scopes[0], "source.scorix")
                self.assertEqual(scopes[-1], SCOPES[kind], scopes)

    def test_every_example_is_coloured_throughout(self):
        # Every character of an example that is not blank gets a scope of its own beside the root.
        for name in table.example_names():
            path = table.example_path(name)
            lines = table.song_text(name).split("\n")
            places = [[n + 1, c + 1] for n, line in enumerate(lines) for c, ch in enumerate(line) if ch != " "]
            scopes = self.scopes({path: places})[path]
            with self.subTest(name):
                bare = [tuple(p) for p, s in zip(places, scopes) if len(s) < 2]
                self.assertEqual(bare, [])

    def test_vsix_builds(self):
        vsix = os.path.join(self.dir, "scorix.vsix")
        subprocess.run(["npx", "vsce", "package", "--allow-missing-repository", "--skip-license", "-o", vsix],
                       cwd=STAGE, check=True, capture_output=True, timeout=280)
        with zipfile.ZipFile(vsix) as z:
            names = set(z.namelist())
            manifest = json.loads(z.read("extension/package.json"))
        for name in ["extension/syntaxes/scorix.tmLanguage.json", "extension/language-configuration.json",
                     "extension/extension.js", "extension/node_modules/vscode-languageclient/package.json"]:
            self.assertIn(name, names)
        self.assertFalse(any(n.startswith("extension/test/") for n in names))
        self.assertFalse(any("vscode-textmate" in n for n in names))
        self.assertEqual(manifest["contributes"]["languages"][0]["extensions"], [".scx"])


if __name__ == "__main__":
    unittest.main()
