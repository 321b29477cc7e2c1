#!/usr/bin/env python3
"""The time from an edit in the editor to its diagnostics, against `mivota check` as a process.

Generates a base and its translation (code page 437, CR LF): one of 500 strings of a line each,
and one of some 130 KB (500 strings, each with a comment, memory marks, a key line and two text
lines). `mivota lsp` opens the translation, and each round changes one character of a text line
by a range (as an editor sends a keystroke) and waits for the diagnostics of that version; then
`mivota check` runs on the same file, as a process. Prints the median time of each, with the
lowest and highest, and their ratio. Figures only: nothing here is a test.

    bench/lsp_edit.py [--mivota build/dev/mivota] [--rounds 200]
    bench/lsp_edit.py --quick           a few rounds: a smoke test of the script

Only the Python standard library is used.
"""

import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

WORDS = (
    "file save open close print page line column window text search replace find next "
    "previous insert delete copy paste block mark printer disk drive directory name format "
    "error warning memory full not found cannot read write changes before quit exit help"
).split()


def sentence(rng, size):
    words = []
    while sum(len(w) + 1 for w in words) < size:
        words.append(rng.choice(WORDS))
    return " ".join(words).capitalize()


def sources(kind, rng):
    """The base and the translation of one corpus, as bytes."""
    base = [b"PROGNAME: \"bench\"", b"LANGID: \"eng\""]
    trans = [b"; base: ENGLISH.TXT", b"PROGNAME: \"bench\"", b"LANGID: \"deu\""]
    for n in range(1, 501):
        if kind == "500 strings":
            text = sentence(rng, 40).encode() + b" %s."
            base.append(b"%d: \"%s\"" % (n, text))
            trans.append(b"%d: \"%s\"" % (n, text.replace(b"e", b"\x82")))
            continue
        # The texts stay within the 65,535 bytes of a language file's text area; the comments
        # and memory marks make up the rest.
        first = sentence(rng, 50).encode() + b" %s"
        second = b" " + sentence(rng, 30).encode() + b"."
        base += [b"%d+ \"YN\"" % n, b"%d: \"%s\"" % (n, first), b"%d: \"%s\"" % (n, second)]
        trans += [
            b"; " + sentence(rng, 26).encode(),
            b";= %d+ \"YN\"" % n,
            b";= %d: \"%s%s\"" % (n, first, second),
            b"%d+ \"jn\"" % n,
            b"%d: \"%s\"" % (n, first.replace(b"e", b"\x82")),
            b"%d: \"%s\"" % (n, second.replace(b"o", b"\x94")),
        ]
    return b"\r\n".join(base) + b"\r\n", b"\r\n".join(trans) + b"\r\n"


class Server:
    """`mivota lsp` over pipes, framed by Content-Length."""

    def __init__(self, mivota, root):
        self.process = subprocess.Popen(
            [mivota, "lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0
        )
        self.next_id = 1
        self.send({"id": 0, "method": "initialize",
                   "params": {"rootUri": "file://" + root, "capabilities": {}}})
        self.read_until(lambda m: m.get("id") == 0)
        self.send({"method": "initialized", "params": {}})

    def send(self, message):
        message["jsonrpc"] = "2.0"
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def read(self):
        length = None
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("the server ended")
            if line == b"\r\n":
                break
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":")[1])
        body = b""
        while len(body) < length:
            body += self.process.stdout.read(length - len(body))
        return json.loads(body)

    def read_until(self, wanted):
        while True:
            message = self.read()
            if wanted(message):
                return message

    def diagnostics(self, uri, version):
        return self.read_until(
            lambda m: m.get("method") == "textDocument/publishDiagnostics"
            and m["params"]["uri"] == uri
            and m["params"].get("version") == version
        )

    def close(self):
        self.send({"id": 999999, "method": "shutdown"})
        self.read_until(lambda m: m.get("id") == 999999)
        self.send({"method": "exit"})
        self.process.wait()


def text_of(data):
    """The text the editor holds of code page 437 bytes."""
    return data.decode("cp437")


def measure(mivota, kind, rounds, rng):
    with tempfile.TemporaryDirectory(prefix="mivota-lsp-bench-") as work:
        base, trans = sources(kind, rng)
        with open(os.path.join(work, "ENGLISH.TXT"), "wb") as f:
            f.write(base)
        path = os.path.join(work, "GERMAN.TXT")
        with open(path, "wb") as f:
            f.write(trans)
        text = text_of(trans)
        lines = text.split("\r\n")
        # Text lines whose value has room for an edit in its middle.
        editable = [i for i, l in enumerate(lines) if l[:1].isdigit() and ": \"" in l and len(l) > 20]

        server = Server(mivota, work)
        uri = "file://" + path
        server.send({"method": "textDocument/didOpen", "params": {"textDocument": {
            "uri": uri, "languageId": "mivota", "version": 1, "text": text}}})
        server.diagnostics(uri, 1)
        edits = []
        for r in range(rounds):
            line = rng.choice(editable)
            column = len(lines[line]) // 2
            letter = "xy"[r % 2]
            version = r + 2
            start = time.perf_counter()
            server.send({"method": "textDocument/didChange", "params": {
                "textDocument": {"uri": uri, "version": version},
                "contentChanges": [{
                    "range": {"start": {"line": line, "character": column},
                              "end": {"line": line, "character": column + 1}},
                    "text": letter}]}})
            server.diagnostics(uri, version)
            edits.append(time.perf_counter() - start)
        server.close()

        checks = []
        for _ in range(max(3, rounds // 10)):
            start = time.perf_counter()
            subprocess.run([mivota, "check", path], cwd=work, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            checks.append(time.perf_counter() - start)
        return len(trans), edits, checks


def describe(values):
    return "%.3f ms [%.3f, %.3f]" % (
        statistics.median(values) * 1000, min(values) * 1000, max(values) * 1000)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--mivota", default=os.path.join(ROOT, "build", "dev", "mivota"))
    parser.add_argument("--rounds", type=int, default=200)
    parser.add_argument("--quick", action="store_true", help="a few rounds: a smoke test")
    args = parser.parse_args()
    rounds = 5 if args.quick else args.rounds
    rng = random.Random(30)
    print("| source | bytes | edit to diagnostics | mivota check as a process | ratio |")
    print("|---|---|---|---|---|")
    for kind in ("500 strings", "130 KB"):
        size, edits, checks = measure(args.mivota, kind, rounds, rng)
        print("| %s | %d | %s | %s | %.2f |" % (
            kind, size, describe(edits), describe(checks),
            statistics.median(edits) / statistics.median(checks)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
