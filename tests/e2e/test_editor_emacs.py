#!/usr/bin/env python3
"""scorix-mode.el in the real Emacs (emacs --batch): mode by name and content, faces, comments, compile,
and scorix-lsp through eglot."""
import json
import os
import subprocess
import unittest

import notation_table as table

MODE = os.path.join(os.path.abspath(table.SOURCE_DIR), "editors", "emacs", "scorix-mode.el")
BIN_DIR = os.path.abspath(os.environ.get("SCORIX_BIN_DIR", os.path.join(table.SOURCE_DIR, "build")))


def elisp_string(text):
    return json.dumps(text)  # a JSON string with only \\ and \" escapes reads as an Emacs string


def run_emacs(body, directory, env=None):
    """Evaluates body (forms that push onto `out') in emacs --batch with the mode loaded; `out' in order."""
    script = os.path.join(directory, "test.el")
    with open(script, "w") as f:
        f.write(f"""(require (quote json))
(setq out nil)
(load-file {elisp_string(MODE)})
(setq inhibit-message t)
{body}
(princ (json-encode (vconcat (nreverse out))))
""")
    env = dict(os.environ, PATH=BIN_DIR + os.pathsep + os.environ.get("PATH", ""), HOME=directory, **(env or {}))
    done = subprocess.run(["emacs", "--batch", "-Q", "-l", script], cwd=directory, env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError(f"emacs failed: {done.stderr.decode()}")
    return json.loads(done.stdout)


FACE_AT = """(save-excursion (goto-char (point-min)) (forward-line {line}) (forward-char {column})
  (let ((face (get-text-property (point) 'face))) (push (format "%s" face) out)))"""


class EmacsMode(table.SongFilesTest):
    def test_mode_of_every_song(self):
        cases = self.detection_cases("scorix-mode", "text-mode")
        body = "".join(f"""(with-current-buffer (find-file-noselect {elisp_string(path)})
  (push (list (symbol-name major-mode) comment-start) out) (kill-buffer))
""" for path, _ in cases)
        for (path, expected), (mode, comment) in zip(cases, run_emacs(body, self.dir)):
            with self.subTest(os.path.basename(path)):
                self.assertEqual(mode, expected)
                if expected == "scorix-mode":
                    self.assertEqual(comment, "/ ")

    def test_faces(self):
        cases = list(table.positions())
        body = ""
        current = ""
        for song, line, column, _ in cases:
            if song != current:
                path = self.path_of(song)
                body += f"(set-buffer (find-file-noselect {elisp_string(path)})) (font-lock-ensure)\n"
                current = song
            body += FACE_AT.format(line=line - 1, column=column - 1) + "\n"
        for (song, line, column, kind), face in zip(cases, run_emacs(body, self.dir)):
            with self.subTest(f"{song}:{line}:{column} {kind}"):
                self.assertEqual(face, "scorix-" + kind)

    def test_compile_finds_the_diagnostics(self):
        song = os.path.join(self.dir, "broken.scx")
        with open(song, "w") as f:
            f.write("NQ |4 *Q1 2 3 4\nM2 Q1 2 3\nM3 Q1 2 (V1=0.5\n")
        body = f"""(with-current-buffer (find-file-noselect {elisp_string(song)})
  (let ((buffer (compile compile-command)))
    (while (get-buffer-process buffer) (accept-process-output nil 0.1))
    (with-current-buffer buffer
      (font-lock-ensure)
      (goto-char (point-min))
      (condition-case nil
          (while t
            (compilation-next-error 1)
            (let* ((message (get-text-property (point) 'compilation-message))
                   (loc (compilation--message->loc message)))
              (push (list (file-name-nondirectory (caar (compilation--loc->file-struct loc)))
                          (compilation--loc->line loc) (compilation--loc->col loc)
                          (compilation--message->type message))
                    out)))
        (error nil)))))
"""
        # Types: 2 an error, 1 a warning; the column as the diagnostic gives it, from 1.
        self.assertEqual(run_emacs(body, self.dir),
                         [["broken.scx", 2, None, 1], ["broken.scx", 3, 16, 2]])

    def test_plain_compile_gives_a_warning(self):
        # M-x compile with scorix-build as a user types it: no --color=never, on Emacs's pty with a TERM
        # that is not dumb. Coloured, compilation mode would take the warning for an error.
        song = os.path.join(self.dir, "warned.scx")
        with open(song, "w") as f:
            f.write("*Q (I1=FLUTEX) 1\n")
        body = f"""(let ((buffer (compile "scorix-build warned.scx")))
  (while (get-buffer-process buffer) (accept-process-output nil 0.1))
  (with-current-buffer buffer
    (goto-char (point-min))
    (compilation-next-error 1)
    (let* ((message (get-text-property (point) 'compilation-message))
           (loc (compilation--message->loc message)))
      (push (list (compilation--loc->line loc) (compilation--loc->col loc)
                  (compilation--message->type message) compilation-num-errors-found
                  compilation-num-warnings-found)
            out))))
"""
        self.assertEqual(run_emacs(body, self.dir, {"TERM": "xterm-256color"}), [[1, 14, 1, 0, 1]])

    def test_eglot_runs_scorix_lsp(self):
        # Debian's elpa-eglot, and scorix-lsp found through PATH as scorix-mode tells eglot.
        song = os.path.join(self.dir, "song.scx")
        with open(song, "w") as f:
            f.write("NQ |4 *\nM1 Q1 2 3 4\nM2 Q1 2 ~3\n")
        body = f"""(dolist (d (file-expand-wildcards "/usr/share/emacs/site-lisp/elpa/*")) (add-to-list 'load-path d))
(require 'eglot)
(find-file {elisp_string(song)})
(apply #'eglot (eglot--guess-contact))
(let ((deadline (+ (float-time) 20)))
  (while (and (< (float-time) deadline) (null (flymake-diagnostics)))
    (accept-process-output nil 0.05)))
(dolist (d (flymake-diagnostics))
  (push (list (line-number-at-pos (flymake-diagnostic-beg d))
              (save-excursion (goto-char (flymake-diagnostic-beg d)) (current-column))
              (symbol-name (flymake-diagnostic-type d)) (flymake-diagnostic-text d))
        out))
(goto-char (point-min)) (forward-line 1) (forward-char 6)
(push (plist-get (plist-get (jsonrpc-request (eglot-current-server) :textDocument/hover
                                             (eglot--TextDocumentPositionParams))
                            :contents)
                 :value)
      out)
(eglot-shutdown (eglot-current-server))
"""
        self.assertEqual(run_emacs(body, self.dir), [
            [3, 8, "eglot-error", "scorix: Unrecognized character in this position"],
            "**E4** (MIDI 64)  \nduration Q, 1 ticks  \nat 1:2 (bar:beat), voice 1"])


if __name__ == "__main__":
    unittest.main()
