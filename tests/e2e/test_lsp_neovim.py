#!/usr/bin/env python3
"""scorix-lsp under Neovim's own LSP client (nvim --headless), set up by editors/vim and editors/nvim:
a song opened, the diagnostics of a broken line, a warning, and the hover text of a note."""
import json
import os
import subprocess
import tempfile
import unittest

SOURCE_DIR = os.path.abspath(os.environ.get("SCORIX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")))
BIN_DIR = os.path.abspath(os.environ.get("SCORIX_BIN_DIR", os.path.join(SOURCE_DIR, "build")))

SCRIPT = r"""
local out = {}
vim.cmd("edit " .. vim.fn.fnameescape(SONG))
local buffer = vim.api.nvim_get_current_buf()
table.insert(out, vim.bo.filetype)
local function wait_diagnostics(count)
  vim.wait(10000, function() return #vim.diagnostic.get(buffer) == count end, 20)
  local got = {}
  for _, d in ipairs(vim.diagnostic.get(buffer)) do
    table.insert(got, { d.lnum, d.col, d.end_col, d.severity, d.message })
  end
  table.sort(got, function(a, b) return a[1] < b[1] end)
  return got
end
table.insert(out, wait_diagnostics(1))
-- The user mends the line: the error goes, the warning of a short bar comes.
vim.api.nvim_buf_set_lines(buffer, 2, 3, false, { "M2 Q1 2" })
vim.wait(10000, function()
  local d = vim.diagnostic.get(buffer)
  return #d == 1 and d[1].severity == vim.diagnostic.severity.WARN
end, 20)
table.insert(out, wait_diagnostics(1))
vim.api.nvim_win_set_cursor(0, { 2, 6 })
local replies = vim.lsp.buf_request_sync(buffer, "textDocument/hover", vim.lsp.util.make_position_params(), 10000)
local hover = nil
for _, reply in pairs(replies or {}) do
  if reply.result then hover = reply.result.contents.value end
end
table.insert(out, hover)
vim.fn.writefile({ vim.fn.json_encode(out) }, OUT)
vim.cmd("qa!")
"""


class NeovimClient(unittest.TestCase):
    def test_diagnostics_and_hover(self):
        with tempfile.TemporaryDirectory() as d:
            song = os.path.join(d, "song.scx")
            with open(song, "w") as f:
                f.write("NQ |4 *\nM1 Q1 2 3 4\nM2 Q1 2 ~3\n")
            out = os.path.join(d, "out.json")
            script = os.path.join(d, "test.lua")
            with open(script, "w") as f:
                f.write(f"SONG = {json.dumps(song)}\nOUT = {json.dumps(out)}\n" + SCRIPT)
            rtp = ",".join(os.path.join(SOURCE_DIR, "editors", e) for e in ("vim", "nvim"))
            env = dict(os.environ, PATH=BIN_DIR + os.pathsep + os.environ.get("PATH", ""),
                       XDG_CONFIG_HOME=d, XDG_DATA_HOME=d, XDG_STATE_HOME=d, XDG_CACHE_HOME=d)
            done = subprocess.run(
                ["nvim", "--headless", "-i", "NONE", "-u", "NONE", "--cmd", f"set runtimepath^={rtp}",
                 "--cmd", "filetype plugin on", "--cmd", "runtime! plugin/scorix_lsp.lua",
                 "-c", f"luafile {script}"],
                env=env, cwd=d, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            self.assertTrue(os.path.exists(out), done.stderr.decode() + done.stdout.decode())
            with open(out) as f:
                filetype, broken, mended, hover = json.load(f)
        self.assertEqual(filetype, "scorix")
        self.assertEqual(broken, [[2, 8, 9, 1, "Unrecognized character in this position"]])
        self.assertEqual(mended, [[2, 0, 2, 2, "Measure 2 is short"]])
        self.assertEqual(hover, "**E4** (MIDI 64)  \nduration Q, 1 ticks  \nat 1:2 (bar:beat), voice 1")


if __name__ == "__main__":
    unittest.main()
