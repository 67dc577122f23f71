#!/usr/bin/env python3
"""Files next to the user's work, tried as a hostile tester would: special files, a song named like its
own output, write protection, planted links, huge inputs, command-line names, signals and leftovers."""
import os
import random
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxterm import SOURCE_DIR  # noqa: E402

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.join(SOURCE_DIR, "bench"))
import songgen  # noqa: E402
from tmuxterm import BIN_DIR, SCORIX, Terminal, config_bytes, write_script  # noqa: E402
from test_signals import RUNNER, Pane  # noqa: E402

BUILD = os.path.join(BIN_DIR, "scorix-build")
AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
SONG = b"NQ |4 *Q1 2 3 4\n"
MENU_PROMPT = " " * 27 + "\u2502     Enter option:   \u2502"


def run(*args, cwd=None, stdin=None, user=None, timeout=20):
    """scorix-build with args: exit status and standard error. A hang fails the test at the timeout."""
    command = (AS_NOBODY if user == "nobody" else []) + [BUILD, *args]
    done = subprocess.run(command, cwd=cwd, input=stdin, capture_output=True, timeout=timeout)
    return done.returncode, done.stderr.decode("utf-8", "replace")


class Files(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="scorix-reliability-")
        os.chmod(self.dir, 0o755)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def put(self, name, data, mode=None):
        with open(self.path(name), "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(self.path(name), mode)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def is_rol(self, name):
        data = self.read(name)
        return len(data) > 100 and data[:2] == b"\0\0"

    def test_special_files(self):
        """Nothing hangs on a FIFO; streams are read to their end; devices are written in place."""
        def fifo(name):
            os.mkfifo(self.path(name))

        def link(target, name):
            os.symlink(target, self.path(name))

        def song_and(make, *args):
            return lambda: (self.put("song.mus", SONG), make(*args))

        cases = [
            # what, set-up, arguments, standard input, exit status, end of stderr, then a check
            ("FIFO as the source, nobody writing", lambda: fifo("song.mus"), ["song.mus"], None, 1,
             "song.mus: error: No notes to output\n", lambda: True),
            ("FIFO as the output", song_and(fifo, "song.ROL"), ["song.mus"], None, 1,
             "song.mus: error: Cannot open output file: ./song.ROL: Not a regular file or device\n",
             lambda: stat.S_ISFIFO(os.lstat(self.path("song.ROL")).st_mode)),
            ("a link to /dev/null as the output", song_and(link, "/dev/null", "song.ROL"),
             ["song.mus"], None, 0, "", lambda: os.readlink(self.path("song.ROL")) == "/dev/null"),
            ("a link to /dev/full as the output", song_and(link, "/dev/full", "song.ROL"),
             ["song.mus"], None, 1,
             "song.mus: error: Error writting AdLib header record: ./song.ROL: No space left on device\n",
             lambda: os.readlink(self.path("song.ROL")) == "/dev/full"),
            ("/dev/stdin, a pipe", lambda: None, ["/dev/stdin"], SONG, 0, "",
             lambda: self.is_rol("stdin.ROL")),
            ("- with --name", lambda: None, ["--name", "tune.mus", "-"], SONG, 0, "",
             lambda: self.is_rol("tune.ROL")),
            ("- without --name", lambda: None, ["-"], SONG, 2,
             "scorix-build: reading standard input (-) needs --name NAME, a file name\n"
             "Try 'scorix-build --help' for more information.\n",
             lambda: not os.listdir(self.dir)),
            ("a folder as the source", lambda: os.mkdir(self.path("folder.mus")), ["folder.mus"], None, 1,
             "folder.mus: error: Cannot open source file: folder.mus: Is a directory\n", lambda: True),
        ]
        for what, prepare, args, stdin, code, tail, check in cases:
            with self.subTest(what):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                prepare()
                got_code, err = run(*args, cwd=self.dir, stdin=stdin)
                self.assertEqual(got_code, code, err)
                self.assertTrue(err.endswith(tail), err)
                self.assertTrue(check(), os.listdir(self.dir))
        # A pipe the shell hands over by name, as <(...) does.
        done = subprocess.run(["bash", "-c", f"exec '{BUILD}' <(printf 'Q1 2 3\\n')"], cwd=self.dir,
                              capture_output=True, timeout=20)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue([n for n in os.listdir(self.dir) if n.endswith(".ROL")], os.listdir(self.dir))

    def test_a_song_is_never_replaced_by_its_own_build(self):
        text = b"*Q 0 1 2 3\n"
        for name in ("tune.rol", "TUNE2.ROL", "tune3.Rol"):
            with self.subTest(name):
                self.put(name, text)
                code, err = run(name, cwd=self.dir)
                self.assertEqual(code, 1)
                self.assertEqual(
                    err, f"{name}: error: Cannot open output file: ./{name}: It is the source file\n")
                self.assertEqual(self.read(name), text)
        # Another name for the same file is the same file.
        self.put("song.mus", text)
        os.link(self.path("song.mus"), self.path("song.ROL"))
        self.assertEqual(run("song.mus", cwd=self.dir)[0], 1)
        self.assertEqual(self.read("song.mus"), text)

    def test_a_name_from_the_command_line_is_a_linux_path(self):
        os.mkdir(self.path("songs"))
        os.mkdir(self.path("out"))
        os.mkdir(self.path("other"))
        self.put("songs/other\\x.mus", SONG)
        self.put("other/x.mus", b"Q1\n")
        self.put("\\tmp\\x.mus", SONG)
        self.assertEqual(run("-o", "out", "songs/other\\x.mus", cwd=self.dir), (0, ""))
        self.assertTrue(self.is_rol("out/other\\x.ROL"))
        self.assertEqual(os.listdir(self.path("other")), ["x.mus"])
        self.assertEqual(run("\\tmp\\x.mus", cwd=self.dir), (0, ""))
        self.assertTrue(self.is_rol("\\tmp\\x.ROL"))
        self.assertFalse(os.path.exists("/tmp/x.ROL"))

    def test_write_protection_is_honoured(self):
        """As a user the system holds to its permissions (the tests may run as root)."""
        os.chown(self.dir, 65534, 65534)
        self.put("song.mus", SONG, 0o644)
        cases = [
            ("a read-only .ROL", 0o444, 65534, 1, "Permission denied"),
            ("another user's .ROL in the user's folder", 0o644, 0, 1, "Permission denied"),
            ("a .ROL the user may write", 0o640, 65534, 0, ""),
        ]
        for what, mode, owner, code, reason in cases:
            with self.subTest(what):
                rol = self.put("song.ROL", b"earlier", mode)
                os.chown(rol, owner, owner)
                got_code, err = run("song.mus", cwd=self.dir, user="nobody")
                self.assertEqual(got_code, code, err)
                st = os.lstat(rol)
                self.assertEqual(stat.S_IMODE(st.st_mode), mode)  # the permissions of the old file
                if code:
                    self.assertEqual(err, f"song.mus: error: Cannot open output file: ./song.ROL: {reason}\n")
                    self.assertEqual(self.read("song.ROL"), b"earlier")
                else:
                    self.assertTrue(self.is_rol("song.ROL"))
                self.assertEqual(sorted(os.listdir(self.dir)), ["song.ROL", "song.mus"])

    def test_links_in_a_shared_folder(self):
        """A link planted by another user in a world-writable folder is not followed; the user's own
        links are, whether or not the file they name exists."""
        shared = self.path("shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        songs = self.path("songs")
        os.mkdir(songs)
        self.put("songs/planted.mus", SONG)
        self.put("songs/own.mus", SONG)
        self.put("songs/dangling.mus", SONG)
        victim = self.put("victim", b"precious")
        subprocess.run(AS_NOBODY + ["ln", "-s", victim, os.path.join(shared, "planted.ROL")], check=True)
        os.symlink(self.put("mine", b"old"), os.path.join(shared, "own.ROL"))
        os.symlink("made.ROL", os.path.join(shared, "dangling.ROL"))

        code, err = run("-o", shared, "songs/planted.mus", cwd=self.dir)
        self.assertEqual((code, err), (1, f"songs/planted.mus: error: Cannot open output file: "
                                          f"{shared}/planted.ROL: Link of another user\n"))
        self.assertEqual(self.read("victim"), b"precious")
        self.assertEqual(run("-o", shared, "songs/own.mus", "songs/dangling.mus", cwd=self.dir), (0, ""))
        self.assertTrue(self.is_rol("mine"))
        self.assertTrue(self.is_rol("shared/made.ROL"))
        self.assertTrue(os.path.islink(os.path.join(shared, "dangling.ROL")))

    def test_huge_inputs_are_refused_before_they_are_read(self):
        big = b"Q1 " * (17 * 1024 * 1024 // 3)
        self.put("big.mus", big)
        self.assertEqual(run("big.mus", cwd=self.dir),
                         (1, "big.mus: error: Cannot open source file: big.mus: File too large\n"))
        self.assertEqual(run("--name", "big.mus", "-", cwd=self.dir, stdin=big),
                         (1, "<stdin>: error: Error reading source file: -: File too large\n"))
        self.assertEqual(os.listdir(self.dir), ["big.mus"])
        # An error in a long line shows the screen's window of 80 columns, the caret under its character.
        self.put("long.mus", b"*Q" + b" 1" * 50000 + b" ~ 2" + b" 3" * 50000 + b"\n")
        code, err = run("long.mus", cwd=self.dir)
        lines = err.split("\n")
        self.assertEqual(code, 1)
        self.assertEqual(lines[0], "long.mus:1:100004: error: Unrecognized character in this position")
        self.assertEqual(len(lines[1]), 80)
        self.assertEqual(lines[1][len(lines[2]) - 1], "~")
        self.assertEqual(lines[2].strip(), "^")

    def test_no_stale_temporary_after_kill_9(self):
        """A build killed at any point leaves at most its temporary, which the next build removes once
        it is a minute old; a younger one may be another build's, and stays."""
        song = songgen.Song(15, songgen.max_written_measures()).text.encode()  # the largest .ROL there is
        self.put("song.mus", song)
        rng = random.Random(15)
        for _ in range(40):
            child = subprocess.Popen([BUILD, "song.mus"], cwd=self.dir, stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0, 0.005))
            child.kill()
            child.wait()
        young = self.put(".song.ROL.yOung1", b"a write going on")
        left = [n for n in os.listdir(self.dir) if n.startswith(".song.ROL.")]
        an_hour_ago = time.time() - 3600
        for name in left + ["planted"]:
            if name == "planted":
                name = os.path.basename(self.put(".song.ROL.Ab3De9", b"left by a kill -9"))
            if name != ".song.ROL.yOung1":
                os.utime(self.path(name), (an_hour_ago, an_hour_ago))
        self.assertEqual(run("song.mus", cwd=self.dir), (0, ""))
        self.assertEqual(sorted(os.listdir(self.dir)), [".song.ROL.yOung1", "song.ROL", "song.mus"])
        self.assertTrue(os.path.exists(young))


class Menu(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="scorix-reliability-")
        os.chmod(self.dir, 0o755)
        self.terms = []

    def tearDown(self):
        for term in self.terms:
            term.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def put(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def terminal(self, *command, env=None):
        term = Terminal(self.dir, *command, env=env)
        self.terms.append(term)
        return term

    def test_the_menu_never_builds_over_its_source(self):
        text = b"Q 0 1 2 3\n"
        for name in ("menu.rol", "MENU2.ROL"):
            with self.subTest(name):
                self.put(name, text)
                self.put("tonix.cfg", config_bytes(".", ".", "", name, ""))
                term = self.terminal(SCORIX)
                term.wait_row(19, MENU_PROMPT)
                term.type("3")
                term.wait_row(20, "Cannot open output file")
                self.assertNotIn("No errors detected", term.screen())
                term.type(" ")
                term.wait_row(19, MENU_PROMPT)
                term.type("9")
                self.assertEqual(self.read(name), text)

    def test_a_fifo_as_the_source_is_refused_without_a_hang(self):
        os.mkfifo(self.path("song.txt"))
        self.put("tonix.cfg", config_bytes(".", ".", "", "SONG.TXT", ""))
        term = self.terminal(SCORIX)
        term.wait_row(19, MENU_PROMPT)
        term.type("3")
        term.wait_for(lambda rows: rows[9][29:] == "Cannot open source file", "the refusal at column 30")
        term.type(" ")
        term.wait_row(19, MENU_PROMPT)

    def test_a_read_only_configuration_is_not_replaced(self):
        os.chown(self.dir, 65534, 65534)
        old = config_bytes(".", ".", "", "OLD.TXT", "")
        self.put("tonix.cfg", old)
        os.chown(self.path("tonix.cfg"), 65534, 65534)
        os.chmod(self.path("tonix.cfg"), 0o444)
        term = self.terminal("sh", "-c", " ".join([*AS_NOBODY, SCORIX]) + "; exec sleep 600")
        term.wait_row(19, MENU_PROMPT)
        term.type("1")
        term.wait_row(10, "Enter new name of source file [RETURN for no change]")
        term.type("NEW.TXT")
        term.enter()
        term.wait_row(10, " " * 32 + 'Error opening "TONIX.CFG"')
        self.assertEqual(self.read("tonix.cfg"), old)
        # Why, once the screen is gone: the line after the exit notice.
        term.type(" ")
        term.wait_row(19, MENU_PROMPT)
        term.type("9")
        screen = term.wait_line("scorix: the settings were not saved: tonix.cfg: Permission denied")
        self.assertEqual(screen[0], " " * 29 + "Scorix Version 3.0")

    def test_why_the_configuration_file_cannot_be_made(self):
        """The start-up's message stays; the file and the system's reason follow it on stderr."""
        def unreadable():
            self.put("tonix.cfg", b"x" * 640)
            os.chmod(self.path("tonix.cfg"), 0)
            os.chown(self.path("tonix.cfg"), 65534, 65534)

        cases = [
            ("a folder named tonix.cfg", lambda: os.mkdir(self.path("tonix.cfg")), [], "Is a directory"),
            ("an unreadable tonix.cfg", unreadable, AS_NOBODY, "Permission denied"),
            ("a folder the user may not write", lambda: None, AS_NOBODY, "Permission denied"),
            ("a FIFO", lambda: os.mkfifo(self.path("tonix.cfg")), [], "Not a regular file"),
        ]
        for what, make, user, reason in cases:
            with self.subTest(what):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir, 0o755)
                make()
                command = " ".join([*user, SCORIX])
                term = self.terminal("sh", "-c", f"{command}; echo status=$?; exec sleep 600")
                screen = term.wait_line("status=255")
                self.assertEqual(screen[:3], ["Cannot create configuration file", "scorix: tonix.cfg: " + reason,
                                              "status=255"])

    def test_a_terminal_that_cannot_place_the_cursor_is_refused(self):
        term = self.terminal("sh", "-c", f"TERM=dumb '{SCORIX}'; echo status=$?; exec sleep 600")
        screen = term.wait_line("status=1")
        self.assertIn("scorix: needs a terminal on standard input and output, of a TERM type it knows",
                      screen)

    def test_the_configuration_reaches_the_disk_before_it_is_in_place(self):
        """Its temporary is synced before the rename, and its folder after."""
        # LeakSanitizer cannot run under a tracer: the sanitizer build would fail its exit.
        term = self.terminal("strace", "-f", "-o", "trace", "-e", "trace=fsync,rename", SCORIX,
                             env={"ASAN_OPTIONS": "detect_leaks=0"})
        term.wait_row(19, MENU_PROMPT)
        term.type("9")
        def trace():
            with open(self.path("trace")) as f:
                return f.read()
        term.wait("the program to end", lambda: "+++ exited with 0 +++" in trace())
        calls = [line.split(None, 1)[1].split("(")[0] for line in trace().splitlines()
                 if "fsync(" in line or "rename(" in line]
        self.assertEqual(calls, ["fsync", "rename", "fsync"])
        self.assertEqual(self.read("tonix.cfg"), bytes(640))


class ChildSignals(unittest.TestCase):
    """SIGTERM or SIGHUP while a child runs: the child gets it too, and nothing is left running."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="scorix-reliability-")
        write_script(os.path.join(self.dir, "editor.sh"), "echo $$ > child.pid\nexec sleep 600\n")
        with open(os.path.join(self.dir, "tonix.cfg"), "wb") as f:
            f.write(config_bytes(".", ".", os.path.join(self.dir, "editor.sh"), "SONG.TXT"))
        with open(os.path.join(self.dir, "SONG.TXT"), "w") as f:
            f.write("Q1 2 3 4\n")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_the_signal_is_passed_on_to_the_child(self):
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                for name in ("before", "after", "scorix.pid", "child.pid"):
                    if os.path.exists(os.path.join(self.dir, name)):
                        os.remove(os.path.join(self.dir, name))
                pane = Pane(self.dir, RUNNER)
                try:
                    pane.wait_text("Enter option:")
                    pane.keys("2")
                    pane.wait("the editor to start", lambda: (pane.file("child.pid") or "").strip())
                    child = int(pane.file("child.pid"))
                    os.kill(pane.pid(), sig)
                    pane.wait_text("status=%d" % (128 + sig))
                    with self.assertRaises(ProcessLookupError):
                        os.kill(child, 0)
                    pane.wait("the runner to note the modes", lambda: pane.file("after"))
                    self.assertEqual(pane.file("after"), pane.file("before"))
                finally:
                    pane.close()
                    if (pane.file("child.pid") or "").strip():
                        try:
                            os.kill(int(pane.file("child.pid")), signal.SIGKILL)  # one left running
                        except ProcessLookupError:
                            pass


if __name__ == "__main__":
    unittest.main()
