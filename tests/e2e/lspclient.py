"""A client of scorix-lsp over its standard input and output, for the tests and the benchmark."""
import json
import os
import select
import subprocess
import time


def frame(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


class LspClient:
    def __init__(self, binary, initialize=True, options=None, env=None):
        self.process = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env)
        self.buffer = b""
        self.next_id = 1
        self.notifications = []
        if initialize:
            self.request("initialize", {"processId": os.getpid(), "rootUri": None, "capabilities": {},
                                        "initializationOptions": options or {}})
            self.notify("initialized", {})

    def write(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def send(self, message):
        self.write(frame(message))

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def start_request(self, method, params):
        rid = self.next_id
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": rid, "method": method, "params": params})
        return rid

    def request(self, method, params, timeout=20):
        rid = self.start_request(method, params)
        return self.wait_for(lambda m: m.get("id") == rid and "method" not in m, timeout)

    def read_message(self, timeout):
        """The next message from the server, or None when none comes in timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            head, sep, rest = self.buffer.partition(b"\r\n\r\n")
            if sep:
                length = int(head.split(b"Content-Length:")[1].split(b"\r\n")[0])
                if len(rest) >= length:
                    self.buffer = rest[length:]
                    return json.loads(rest[:length])
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.process.stdout.fileno(), 1 << 20)
            if not chunk:
                raise EOFError("scorix-lsp closed its output")
            self.buffer += chunk

    def wait_for(self, wanted, timeout=20):
        """The first message for which wanted is true; the notifications before it are kept."""
        deadline = time.monotonic() + timeout
        while True:
            message = self.read_message(max(0.0, deadline - time.monotonic()))
            if message is None:
                raise TimeoutError("no such message from scorix-lsp")
            if wanted(message):
                return message
            self.notifications.append(message)

    def diagnostics(self, uri, version=None, timeout=20):
        """The next diagnostics published for uri (of that version, when given)."""
        kept = [m for m in self.notifications if self.is_diagnostics(m, uri, version)]
        if kept:
            self.notifications.remove(kept[0])
            return kept[0]["params"]
        return self.wait_for(lambda m: self.is_diagnostics(m, uri, version), timeout)["params"]

    @staticmethod
    def is_diagnostics(message, uri, version):
        return (message.get("method") == "textDocument/publishDiagnostics" and message["params"]["uri"] == uri
                and (version is None or message["params"].get("version") == version))

    def open(self, uri, text, version=1):
        self.notify("textDocument/didOpen",
                    {"textDocument": {"uri": uri, "languageId": "scorix", "version": version, "text": text}})

    def change(self, uri, text, version):
        self.notify("textDocument/didChange",
                    {"textDocument": {"uri": uri, "version": version}, "contentChanges": [{"text": text}]})

    def close(self):
        """shutdown and exit; the exit status."""
        try:
            self.request("shutdown", None, timeout=10)
            self.notify("exit", None)
        except (BrokenPipeError, EOFError, TimeoutError):
            pass
        try:
            return self.process.wait(timeout=10)
        finally:
            for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
                try:
                    stream.close()
                except BrokenPipeError:  # what was still buffered for a server that has gone
                    pass
