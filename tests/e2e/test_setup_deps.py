#!/usr/bin/env python3
"""tools/setup-deps and the Makefile around it: what is installed, how, and when nothing is built.

The machine is never changed: dpkg-query, apt-get, sudo, id and cmake are small programs of the test,
first (and alone) on PATH, that log how they were called and keep the installed packages in a file.
make run is then tried for real: Scorix started by it keeps tonix.cfg in the run folder."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxterm import BIN_DIR, SOURCE_DIR, Terminal  # noqa: E402

SCRIPT = os.path.join(SOURCE_DIR, "tools", "setup-deps")
BASH = shutil.which("bash") or "/bin/bash"
INSTALL = ["apt-get", "install", "-y", "--no-install-recommends"]

# Each fake logs its name and arguments as one JSON line. dpkg-query answers from the state file as the
# real one does: "installed NAME" or the status of a package removed with its configuration kept, a
# line on stderr and exit status 1 for a package it does not know. apt-get install adds to the state.
FAKE = r'''
import json, os, sys
name, args = os.path.basename(sys.argv[0]), sys.argv[1:]
with open(os.environ["FAKE_LOG"], "a") as log:
    log.write(json.dumps([name] + args) + "\n")
with open(os.environ["FAKE_STATE"]) as f:
    state = json.load(f)
if name == "id":
    print(os.environ["FAKE_UID"])
elif name == "sudo":
    os.execvp(args[0], args)
elif name == "dpkg-query" and not args[2:]:  # every package with what it provides
    for provided in json.loads(os.environ.get("FAKE_PROVIDES", "[]")):
        print("installed " + provided)
elif name == "dpkg-query":
    unknown = [p for p in args[2:] if p not in state]
    for p in args[2:]:
        if p in state:
            print(state[p] + " " + p)
    for p in unknown:
        print("dpkg-query: no packages found matching " + p, file=sys.stderr)
    sys.exit(1 if unknown else 0)
elif name == "apt-get":
    if os.environ.get("FAKE_APT_FAILS"):
        sys.exit(100)
    if args[0] == "install":
        state.update({p: "installed" for p in args if not p.startswith("-") and p != "install"})
        with open(os.environ["FAKE_STATE"], "w") as f:
            json.dump(state, f)
'''


def packages(*sets):
    done = subprocess.run([SCRIPT, "--list", *sets], capture_output=True, text=True, check=True)
    return done.stdout.split()


RUN, TEST = packages("run"), packages("test")


class FakeMachine:
    """A PATH of fakes in a temporary folder, the packages dpkg knows, and the calls made."""

    def __init__(self, tmp, installed, uid=0, sudo=True, statuses=None, real=("bash", "make")):
        self.bin = os.path.join(tmp, "bin")
        os.mkdir(self.bin)
        self.log = os.path.join(tmp, "log")
        open(self.log, "w").close()
        self.state = os.path.join(tmp, "state")
        with open(self.state, "w") as f:
            json.dump({**{p: "installed" for p in installed}, **(statuses or {})}, f)
        fakes = ["dpkg-query", "apt-get", "id", "cmake", "ctest"] + (["sudo"] if sudo else [])
        for name in fakes:
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write("#!" + sys.executable + "\n" + FAKE)
            os.chmod(path, 0o755)
        for name in real:
            os.symlink(shutil.which(name), os.path.join(self.bin, name))
        self.env = {"PATH": self.bin, "FAKE_LOG": self.log, "FAKE_STATE": self.state, "FAKE_UID": str(uid)}

    def run(self, command, **env):
        return subprocess.run(command, env={**self.env, **env}, capture_output=True, text=True, timeout=60)

    def calls(self, *names):
        """The calls of the named programs, in order (all but id when none are named)."""
        with open(self.log) as f:
            calls = [json.loads(line) for line in f]
        return [c for c in calls if (c[0] in names if names else c[0] != "id")]


class SetupDeps(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def test_decisions(self):
        wanted = RUN + TEST
        query = ["dpkg-query", "-W", "-f=${db:Status-Status} ${Package}\\n"] + wanted
        provides = ["dpkg-query", "-W", "-f=${db:Status-Status} ${Provides}\\n"]
        update = ["apt-get", "update", "-q"]
        all_but = lambda *gone: [p for p in wanted if p not in gone]  # noqa: E731
        command = "apt-get update && apt-get install -y --no-install-recommends cmake tmux"
        # The Provides of the installed packages, as dpkg-query lists them (with versions).
        npm = ["nodejs-doc, npm (= 9.2.0)"]
        cases = [
            # what, installed, uid, sudo, extra statuses, apt-get fails, exit status, calls, stderr holds,
            # provided
            ("everything there, as root", wanted, 0, True, {}, False, 0, [query], None, []),
            ("everything there, neither root nor sudo", wanted, 1000, False, {}, False, 0, [query], None, []),
            ("two missing, as root", all_but("cmake", "tmux"), 0, True, {}, False, 0,
             [query, provides, update, INSTALL + ["cmake", "tmux"], query], "installing cmake tmux", []),
            ("removed, its configuration kept", all_but("sox"), 0, False, {"sox": "config-files"}, False, 0,
             [query, provides, update, INSTALL + ["sox"], query], None, []),
            ("nothing there yet, as root", [], 0, False, {}, False, 0,
             [query, provides, update, INSTALL + wanted, query], None, []),
            ("two missing, with sudo", all_but("cmake", "tmux"), 1000, True, {}, False, 0,
             [query, provides, ["sudo"] + update, update, ["sudo"] + INSTALL + ["cmake", "tmux"],
              INSTALL + ["cmake", "tmux"], query], None, []),
            ("two missing, neither root nor sudo", all_but("cmake", "tmux"), 1000, False, {}, False, 1,
             [query, provides], command, []),
            ("apt-get fails", all_but("cmake", "tmux"), 0, False, {}, True, 1, [query, provides, update], command,
             []),
            ("missing, but provided by another package", all_but("npm"), 1000, False, {}, False, 0,
             [query, provides], None, npm),
            ("provided, and another missing", all_but("npm", "tmux"), 0, False, {}, False, 0,
             [query, provides, update, INSTALL + ["tmux"], query, provides], None, npm),
        ]
        for what, installed, uid, sudo, statuses, fails, status, calls, says, provided in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp:
                machine = FakeMachine(tmp, installed, uid, sudo, statuses)
                env = {"FAKE_PROVIDES": json.dumps(provided), **({"FAKE_APT_FAILS": "1"} if fails else {})}
                done = machine.run([BASH, SCRIPT, "run", "test"], **env)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertEqual(machine.calls(), calls)
                if says:
                    self.assertIn(says, done.stderr)
                elif status == 0 and calls in ([query], [query, provides]):
                    self.assertEqual(done.stderr, "")

    def test_make_checks_before_it_builds(self):
        """make test stops at a missing test package before cmake runs; make build does not need it."""
        build = os.path.join(self.tmp.name, "build")
        cases = [
            # goal, missing, exit status, cmake runs, ctest runs
            ("build", ["tmux"], 0, True, False),
            ("test", ["tmux"], 2, False, False),
            ("test", ["cmake"], 2, False, False),
            ("test", [], 0, True, True),
        ]
        for goal, missing, status, cmake, ctest in cases:
            with self.subTest(goal=goal, missing=missing), tempfile.TemporaryDirectory() as tmp:
                machine = FakeMachine(tmp, [p for p in RUN + TEST if p not in missing], uid=1000, sudo=False)
                done = machine.run(["make", "-C", SOURCE_DIR, goal, "BUILD=" + build])
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertEqual(bool(machine.calls("cmake")), cmake)
                self.assertEqual(bool(machine.calls("ctest")), ctest)
                by_name = [c for c in machine.calls("dpkg-query") if c[3:]]
                self.assertEqual(len(by_name), 1)
                if missing:
                    self.assertEqual(by_name[0][3:] == RUN, goal == "build")
                if status:
                    self.assertIn("as root, run: apt-get update && apt-get install -y "
                                  "--no-install-recommends " + " ".join(missing), done.stderr)
                self.assertFalse(os.path.exists(build))


class MakeRun(unittest.TestCase):
    def test_tonix_cfg_goes_to_the_run_folder(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        run_dir = os.path.join(tmp.name, "run")
        term = Terminal(tmp.name, "make", "-s", "-C", SOURCE_DIR, "run", "BUILD=" + BIN_DIR,
                        "RUN_DIR=" + run_dir, "SETUP_DEPS=:")
        self.addCleanup(term.close)
        term.wait_menu()
        self.assertEqual(os.listdir(run_dir), ["tonix.cfg"])
        term.keys("9")
        term.wait("make run to end", lambda: subprocess.run(["tmux", "-L", term.socket, "has-session"],
                                                            capture_output=True).returncode != 0)
        self.assertEqual(sorted(os.listdir(tmp.name)), ["run"])
        self.assertEqual(os.listdir(run_dir), ["tonix.cfg"])
        # The folder make run uses by default is one git does not see.
        if shutil.which("git") and os.path.exists(os.path.join(SOURCE_DIR, ".git")):
            ignored = subprocess.run(["git", "-C", SOURCE_DIR, "check-ignore", "-q", "run/tonix.cfg"])
            self.assertEqual(ignored.returncode, 0, "run/ is not ignored by git")


if __name__ == "__main__":
    unittest.main()
