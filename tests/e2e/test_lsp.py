#!/usr/bin/env python3
"""scorix-lsp over stdio, driven as an editor drives it: every request, malformed messages, and a song
that changes while it builds."""
import os
import subprocess
import tempfile
import time
import unittest
import wave

from lspclient import LspClient, frame

BIN_DIR = os.path.abspath(os.environ.get("SCORIX_BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build")))
SERVER = os.path.join(BIN_DIR, "scorix-lsp")
SOURCE_DIR = os.path.abspath(os.environ.get("SCORIX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")))
BANK = os.path.join(SOURCE_DIR, "data", "standard.bnk")  # Scorix's own: no standard.bnk stands in /songs
URI = "file:///songs/waltz.scx"

SONG = ("/ a waltz\n"
        "NQ=120 |3 *\n"
        "PA\n"
        "M1 Q1 3 5\n"
        "M2 H.4\n"
        "PB\n"
        "RA\n"
        "PC\n")


def place(line, character):
    return {"line": line, "character": character}


def span(line, start, end):
    return {"start": place(line, start), "end": place(line, end)}


def at(uri, line, character):
    return {"textDocument": {"uri": uri}, "position": place(line, character)}


# A build that runs up to the bound of 16,777,216 characters (Song too long): tens of milliseconds.
SLOW_SONG = "Q PA " + "$" * 1000 + " PB " + "RA" * 100 + " PC " + "RB" * 100 + " PD RC RC PE\n"


class Server(unittest.TestCase):
    def setUp(self):
        self.client = LspClient(SERVER)

    def tearDown(self):
        self.client.close()

    def test_capabilities(self):
        client = LspClient(SERVER, initialize=False)
        try:
            caps = client.request("initialize", {"processId": None, "capabilities": {}})["result"]["capabilities"]
            self.assertEqual(caps["textDocumentSync"], {"openClose": True, "change": 1})
            for provider in ["hoverProvider", "definitionProvider", "documentSymbolProvider"]:
                self.assertTrue(caps[provider], provider)
            self.assertEqual(caps["executeCommandProvider"]["commands"], ["scorix.playFromHere"])
        finally:
            self.assertEqual(client.close(), 0)

    def test_diagnostics_follow_the_text(self):
        c = self.client
        cases = [
            ("clean", SONG, []),
            ("error", SONG.replace("M2 H.4", "M2 H.4 ~3"),
             [(span(4, 7, 8), 1, "Unrecognized character in this position")]),
            ("error at the end of a line", SONG.replace("|3 *", "|3 * K3"), [(span(1, 14, 14), 1, "Invalid key specified")]),
            ("error after a wide character and a CR", SONG.replace("a waltz\n", "\u00e9t\u00e9 \U0001F3B5\r\n").replace("M1 Q1", "M1 \u00e9 (X=1) Q1"),
             [(span(3, 3, 4), 2, "'\u00e9' outside a comment is ignored"), (span(3, 6, 7), 1, "Not a special function")]),
            # The bar is short the first time and again when RA plays it: one warning.
            ("warnings", SONG.replace("M2 H.4", "M2 H4"), [(span(4, 0, 2), 2, "Measure 2 is short")]),
            ("warnings of the text", SONG.replace("M1 Q1", "M1 (V1=1.5) Q1"), [(span(3, 10, 11), 2, "value clamped from 1.5 to 1")]),
            # scorix-build's bank warning, on the name: (I1=FLUTEX) at the end of line 3 there.
            ("instrument not in the bank", SONG.replace("M1 Q1", "M1 (I1=FLUTEX) (I1=FLUTE1) Q1"),
             [(span(3, 7, 13), 2, f"instrument 'FLUTEX' is not in the bank {BANK}: the voice is silent")]),
            ("failure", "/ nothing yet\n", [(span(0, 0, 0), 1, "No notes to output")]),
        ]
        c.open(URI, cases[0][1], version=1)
        for version, (what, text, expected) in enumerate(cases, start=1):
            with self.subTest(what):
                if version > 1:
                    c.change(URI, text, version)
                got = c.diagnostics(URI, version)
                self.assertEqual([(d["range"], d["severity"], d["message"]) for d in got["diagnostics"]], expected)
                self.assertTrue(all(d["source"] == "scorix" for d in got["diagnostics"]))

    def test_the_bank_beside_the_song(self):
        # scorix-play plays a song with the standard.bnk beside its .ROL: that is the bank the names are
        # checked against, found in any letter case, in a folder whose name the URI escapes.
        with tempfile.TemporaryDirectory() as tmp:
            folder = os.path.join(tmp, "my songs")
            os.mkdir(folder)
            with open(BANK, "rb") as f:
                bank = f.read()
            with open(os.path.join(folder, "STANDARD.BNK"), "wb") as f:
                f.write(bank.replace(b"flute1", b"flutex"))  # a bank of the user's own
            uri = "file://" + tmp.replace(" ", "%20") + "/my%20songs/song.scx"
            self.client.open(uri, "*Q (I1=FLUTEX) (I2=FLUTE1) 1\n")
            got = self.client.diagnostics(uri, 1)["diagnostics"]
            self.assertEqual([(d["range"], d["message"]) for d in got],
                             [(span(0, 19, 25), f"instrument 'FLUTE1' is not in the bank {folder}/STANDARD.BNK: "
                                                "the voice is silent")])
            # The same words as scorix-build's, for a .ROL in that folder.
            with open(os.path.join(folder, "song.scx"), "w") as f:
                f.write("*Q (I1=FLUTEX) (I2=FLUTE1) 1\n")
            built = subprocess.run([os.path.join(BIN_DIR, "scorix-build"), "--color=never", "-o", folder, "song.scx"],
                                   cwd=folder, capture_output=True, text=True, timeout=60)
            self.assertIn(f"song.scx:1:26: warning: {got[0]['message']} [-Wno-bank]\n", built.stderr)

    def test_hover_definition_symbols(self):
        c = self.client
        c.open(URI, SONG)
        c.diagnostics(URI, 1)
        hover = c.request("textDocument/hover", at(URI, 3, 6))["result"]
        self.assertEqual(hover["range"], span(3, 6, 7))
        self.assertEqual(hover["contents"]["kind"], "markdown")
        self.assertEqual(hover["contents"]["value"],
                         "**F4** (MIDI 65)  \nduration Q, 1 ticks  \nat 1:2 (bar:beat), voice 1")
        for nothing in [at(URI, 3, 0), at(URI, 0, 3), at(URI, 40, 0)]:  # a measure, a comment, past the end
            self.assertIsNone(c.request("textDocument/hover", nothing)["result"])
        definition = c.request("textDocument/definition", at(URI, 6, 1))["result"]
        self.assertEqual(definition, {"uri": URI, "range": span(2, 0, 2)})
        self.assertIsNone(c.request("textDocument/definition", at(URI, 3, 4))["result"])
        symbols = c.request("textDocument/documentSymbol", {"textDocument": {"uri": URI}})["result"]
        self.assertEqual([(s["name"], s["selectionRange"]) for s in symbols],
                         [("Part A", span(2, 0, 2)), ("Measure 1", span(3, 0, 2)), ("Measure 2", span(4, 0, 2)),
                          ("Part B", span(5, 0, 2)), ("Part C", span(7, 0, 2))])
        self.assertEqual(symbols[0]["range"], {"start": place(2, 0), "end": place(5, 0)})  # to the P of part B

    def test_play_from_here_plays_from_the_bar_under_the_cursor(self):
        # The real scorix-play from PATH, rendering to a WAV file instead of the sound card; the .ROL
        # it plays is checked against scorix-build's.
        with tempfile.TemporaryDirectory() as d:
            wav = os.path.join(d, "played.wav")
            env = dict(os.environ, PATH=BIN_DIR + os.pathsep + os.environ.get("PATH", ""), SCORIX_PLAY_WAV=wav)
            c = LspClient(SERVER, env=env)
            try:
                c.open(URI, SONG)
                got = c.request("workspace/executeCommand",
                                {"command": "scorix.playFromHere", "arguments": [URI, place(4, 4)]})["result"]
                self.assertEqual((got["bar"], got["player"]), (2, "scorix-play"))
                with open(got["rol"], "rb") as f:
                    rol = f.read()
                path = os.path.join(d, "waltz.scx")
                with open(path, "w") as f:
                    f.write(SONG)
                subprocess.run([os.path.join(BIN_DIR, "scorix-build"), "-o", d, path], check=True)
                self.assertEqual(os.path.basename(got["rol"]), "waltz.ROL")
                with open(os.path.join(d, "waltz.ROL"), "rb") as f:
                    self.assertEqual(rol, f.read())
                # Four bars of three beats at 120 a minute, played from the second: 4.5 s of sound.
                deadline = time.monotonic() + 60
                seconds = None
                while seconds is None and time.monotonic() < deadline:
                    try:
                        with wave.open(wav) as w:
                            seconds = w.getnframes() / w.getframerate() if w.getnframes() else None
                    except (FileNotFoundError, EOFError, wave.Error):
                        pass
                    time.sleep(0.1)
                self.assertEqual(seconds, 4.5)
                c.change(URI, SONG + "K3\n", 2)
                error = c.request("workspace/executeCommand",
                                  {"command": "scorix.playFromHere", "arguments": [URI, place(4, 4)]})["error"]
                self.assertIn("errors", error["message"])
            finally:
                c.close()

    def test_malformed_messages(self):
        c = self.client
        c.write(b"Content-Length: 9\r\n\r\n{not json")
        self.assertEqual(c.wait_for(lambda m: "error" in m)["error"]["code"], -32700)
        c.write(frame([1, 2]))
        self.assertEqual(c.wait_for(lambda m: "error" in m)["error"]["code"], -32600)
        cases = [
            ("unknown method", "textDocument/formatting", {"textDocument": {"uri": URI}}, -32601),
            ("no position", "textDocument/hover", {"textDocument": {"uri": URI}}, -32602),
            ("position of the wrong type", "textDocument/hover",
             {"textDocument": {"uri": URI}, "position": {"line": "one", "character": 0}}, -32602),
            ("document not open", "textDocument/hover", at("file:///elsewhere.scx", 0, 0), -32602),
            ("unknown command", "workspace/executeCommand", {"command": "rm", "arguments": []}, -32602),
        ]
        for what, method, params, code in cases:
            with self.subTest(what):
                self.assertEqual(c.request(method, params)["error"]["code"], code)
        # An unknown notification gets no answer, and the server still serves.
        c.notify("$/somethingElse", {})
        c.open(URI, SONG)
        self.assertEqual(c.diagnostics(URI, 1)["diagnostics"], [])

    def test_order_of_life(self):
        client = LspClient(SERVER, initialize=False)
        try:
            self.assertEqual(client.request("textDocument/hover", at(URI, 0, 0))["error"]["code"], -32002)
            client.request("initialize", {"processId": None, "capabilities": {}})
            self.assertIsNone(client.request("shutdown", None)["result"])
            self.assertEqual(client.request("textDocument/hover", at(URI, 0, 0))["error"]["code"], -32600)
            client.notify("exit", None)
            self.assertEqual(client.process.wait(timeout=10), 0)
        finally:
            client.close()
        client = LspClient(SERVER)
        client.notify("exit", None)  # without shutdown
        self.assertEqual(client.process.wait(timeout=10), 1)
        client.close()

    def test_a_change_during_a_build_supersedes_it(self):
        c = self.client
        broken = SONG.replace("M2 H.4", "M2 H.4 ,")
        # All three in one write: the slow build starts, and the changes behind it are there before it ends.
        c.write(frame({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                       "params": {"textDocument": {"uri": URI, "languageId": "scorix", "version": 1,
                                                   "text": SLOW_SONG}}}) +
                frame({"jsonrpc": "2.0", "method": "textDocument/didChange",
                       "params": {"textDocument": {"uri": URI, "version": 2}, "contentChanges": [{"text": SLOW_SONG + "K"}]}}) +
                frame({"jsonrpc": "2.0", "method": "textDocument/didChange",
                       "params": {"textDocument": {"uri": URI, "version": 3}, "contentChanges": [{"text": broken}]}}))
        got = c.diagnostics(URI)
        self.assertEqual(got["version"], 3)
        self.assertEqual([d["message"] for d in got["diagnostics"]], ["Articulation must modify a note"])
        # Nothing of the older texts comes after it.
        c.request("textDocument/documentSymbol", {"textDocument": {"uri": URI}})
        self.assertEqual([m for m in c.notifications if m.get("method") == "textDocument/publishDiagnostics"], [])


if __name__ == "__main__":
    unittest.main()
