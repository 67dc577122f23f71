"""A real terminal for the end-to-end tests: an 80 x 25 window of a private tmux server."""
import os
import subprocess
import time
import uuid

BIN_DIR = os.path.abspath(os.environ.get("SCORIX_BIN_DIR", "build"))
SOURCE_DIR = os.path.abspath(os.environ.get("SCORIX_SOURCE_DIR",
                                            os.path.join(os.path.dirname(__file__), "..", "..")))
SCORIX = os.path.join(BIN_DIR, "scorix")
ROWS = 25
WAIT_SECONDS = 15


def config_bytes(input_dir="", output_dir="", editor="", source="", player=""):
    """tonix.cfg: five NUL-ended texts in 128-byte fields."""
    record = b""
    for text in (input_dir, output_dir, editor, source, player):
        data = text.encode("cp437")
        assert len(data) < 128
        record += data + bytes(128 - len(data))
    return record


def write_script(path, body):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)


class Terminal:
    """One command in an 80 x 25 window, in a directory, with a UTF-8 locale and extra environment."""

    def __init__(self, cwd, *command, env=None, timeout=WAIT_SECONDS):
        # A server of its own for every terminal: a new one on the name of one just killed may find it
        # still going away, and fail to start.
        self.socket = "scorix-e2e-" + uuid.uuid4().hex[:12]
        self.timeout = timeout
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("TMUX")}
        self.env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", ENV="")
        self.env.update(env or {})
        self.tmux("-f", "/dev/null", "new-session", "-d", "-s", "t", "-x", "80", "-y", str(ROWS),
                  "-c", cwd, *command)
        self.socket_path = self.tmux("display-message", "-p", "#{socket_path}").strip()

    def tmux(self, *args):
        return subprocess.run(["tmux", "-u", "-L", self.socket, *args], env=self.env, check=True,
                              capture_output=True, text=True).stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], env=self.env, capture_output=True)
        try:
            os.unlink(self.socket_path)  # a killed server may leave its socket behind
        except OSError:
            pass

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t:0", *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", "t:0", "-l", text)

    def enter(self):
        self.keys("Enter")

    def run(self, command):
        """Types a command line for a shell in the window."""
        self.type(command)
        self.enter()

    def screen(self):
        """The 25 rows, trailing blanks removed."""
        lines = [line.rstrip() for line in self.tmux("capture-pane", "-p", "-t", "t:0").split("\n")]
        return (lines + [""] * ROWS)[:ROWS]

    def row(self, n):
        return self.screen()[n - 1]

    def cursor(self):
        """Column and row of the cursor, counted from 1."""
        x, y = self.tmux("display-message", "-p", "-t", "t:0", "#{cursor_x} #{cursor_y}").split()
        return int(x) + 1, int(y) + 1

    def wait_for(self, test, what, timeout=None):
        """Polls until test(screen) holds; returns that screen, or fails showing the last one."""
        last = [None]

        def holds():
            last[0] = self.screen()
            return test(last[0])

        self.wait(what, holds, timeout)
        return last[0]

    def wait(self, what, condition, timeout=None):
        """Polls until condition() holds (it may look at anything, and the window may be gone)."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while not condition():
            if time.monotonic() > deadline:
                try:
                    shown = "\n".join(self.screen())
                except subprocess.CalledProcessError:
                    shown = "(the window is gone)"
                raise AssertionError("waited in vain for %s; the screen is:\n%s" % (what, shown))
            time.sleep(0.02)

    def wait_row(self, n, text):
        return self.wait_for(lambda s: s[n - 1] == text, "row %d to read %r" % (n, text))

    def wait_line(self, text):
        return self.wait_for(lambda s: text in s, "a row reading %r" % text)

    def wait_menu(self):
        return self.wait_for(lambda s: "Enter option:" in s[18], "the menu")

    def bell_rang(self):
        """True when window 0 has rung the bell since it was last looked at; looking clears it."""
        rang = self.tmux("display-message", "-p", "-t", "t:0", "#{window_bell_flag}").strip() == "1"
        if rang:
            self.tmux("select-window", "-t", "t:0")
            self.tmux("last-window")
        return rang
