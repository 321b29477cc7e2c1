#!/usr/bin/env python3
"""Whole-process benchmarks of mivotac, each against a floor that it cannot beat.

Generates its corpora (language sources, a long source and GNU gettext .po files with the same
texts), checks that mivotac writes every expected language file byte for byte, then prints ratios
from paired runs in one call: rounds that run every contender once, the median of the ratios A/B
over the rounds, with the lowest and highest ratio. Absolute times are shown beside them only for
context; they depend on the machine, the ratios much less.

    bench/run.py                        the full run (about a minute)
    bench/run.py --baseline OLD         the same, with another build of mivotac in every round
    bench/run.py --quick                tiny corpora, a few rounds: a smoke test of the script

Only the Python standard library is used. msgfmt comes from the gettext package, which is
installed with apt-get when it is missing and this runs as root.
"""

import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "bench")

WORDS = (
    "file save open close print page line column window text search replace find next "
    "previous insert delete copy paste block mark printer disk drive directory name format "
    "error warning memory full not found cannot read write changes before quit exit help "
    "menu option setting colour screen mode keyboard macro record play buffer clipboard "
    "undo redo select all word upper lower case tab margin indent wrap length size bytes "
    "free used total of the to from with in on at is are was will be your this that"
).split()
# Placeholders as sources write them, and as the compiler stores them.
PLACEHOLDERS = [("%s", "%s"), ("%n", "%n"), ("%y", "%y"), ("%e", "%E"), ("%L", "%L"), ("%r", "%R")]
# Escapes as sources write them, and the byte each one gives.
ESCAPES = [("^G", b"\x07"), ("^[", b"\x1b"), ("#41", b"A"), ("#E1", b"\xe1"), ("^m", b"\x0d")]
# A few code page 437 letters, with their UTF-8 form for the .po files.
ACCENTED = [(b"\x84", "\u00e4"), (b"\x94", "\u00f6"), (b"\x81", "\u00fc"), (b"\x82", "\u00e9")]

SIGNATURE = b"Quorbantech language file v1.10\x1a"
VERSION = b"\x10\x01"


# ----------------------------------------------------------------------------------------------
# Corpora


class Source:
    """One generated language source: its bytes, the expected language file and a .po twin."""

    def __init__(self, name, text, output_name, output, po):
        self.name = name
        self.text = text
        self.output_name = output_name
        self.output = output
        self.po = po


def counted(value, room):
    return bytes([len(value)]) + value + b"\x00" * (room - len(value))


def header_image(prog, lang, settings, enter, count):
    return (
        SIGNATURE
        + VERSION
        + counted(prog, 8)
        + counted(lang, 3)
        + settings
        + counted(enter, 10)
        + b"\x00" * 10
        + bytes([count & 0xFF, count >> 8 & 0xFF])
    )


def language_file(header, entries):
    """entries: (id, stored text) in slot order."""
    index, texts, offset = b"", b"", 0
    for number, stored in entries:
        index += bytes([number & 0xFF, number >> 8, offset & 0xFF, offset >> 8, len(stored)])
        texts += stored
        offset += len(stored)
    return header + index + texts


def phrase(rng):
    """A text piece: (source bytes, stored bytes, po text)."""
    words = rng.sample(WORDS, rng.randint(2, 6))
    src = stored = " ".join(words).capitalize().encode()
    po = src.decode()
    roll = rng.random()
    if roll < 0.35:
        ph_src, ph_stored = rng.choice(PLACEHOLDERS)
        src += b" " + ph_src.encode()
        stored += b" " + ph_stored.encode()
        po += " %s"
    elif roll < 0.55:
        esc_src, esc_byte = rng.choice(ESCAPES)
        src += esc_src.encode()
        stored += esc_byte
        po += "\a"
    elif roll < 0.65:
        acc, utf8 = rng.choice(ACCENTED)
        src += b" " + acc
        stored += b" " + acc
        po += " " + utf8
    return src, stored, po


def po_quote(text):
    text = text.replace("\\", "\\\\").replace('"', '\\"').replace("\a", "\\a")
    return '"' + text + '"'


def make_source(rng, serial, strings):
    """A realistic source of `strings` numbered strings, scattered over 1 to 500."""
    prog = b"P%07d" % serial
    lang = [b"ENG", b"DEU", b"FRA", b"ITA", b"ESP"][serial % 5]
    lines = [
        b"; Language source %d, generated for the benchmarks." % serial,
        b";",
        b'LANGID: "' + lang.lower() + b'"',
        b'ProgName: "' + prog.lower() + b'"',
        b'YESDEF: "Y"',
        b'NODEF: "N"',
        b'STOPDEF: "S"',
        b'YESNORM: "y"',
        b'NONORM: "n"',
        b'STOPNORM: "s"',
        b'BRACKLEFT: "["',
        b'BRACKRIGHT "]"',
        b'ENTER: "Enter"',
        b"",
    ]
    settings = b"YNSyns]["  # YesDef NoDef StopDef YesNorm NoNorm StopNorm BrackRight BrackLeft
    numbers = sorted(rng.sample(range(1, 501), strings))
    entries, count = [], 0
    po = ['msgid ""', 'msgstr ""', '"Content-Type: text/plain; charset=UTF-8\\n"', ""]
    for number in numbers:
        if rng.random() < 0.15:
            lines.append(b"; " + phrase(rng)[0])
        src, stored, po_text = phrase(rng)
        lines.append(b"%d: \"%s\"" % (number, src))
        count += 1
        if rng.random() < 0.2:
            src2, stored2, po2 = phrase(rng)
            lines.append(b"%d: \" %s\"" % (number, src2))
            stored += b" " + stored2
            po_text += " " + po2
            count += 1
        if rng.random() < 0.3:
            key = rng.choice([b"yn", b"ync", b"ok", b"ar"])
            lines.append(b"%d+ \"%s\" the answers" % (number, key))
            stored = key.upper() + b"\x00" + stored
        entries.append((number, stored))
        msgid = "%d %s" % (number, po_text)
        po += ["#: source.txt:%d" % number, "msgid " + po_quote(msgid)]
        po += ["msgstr " + po_quote(msgid.upper()), ""]
    text = b"\r\n".join(lines) + b"\r\n"
    output = language_file(header_image(prog, lang, settings, b"Enter", count), entries)
    name = "S%05d.TXT" % serial
    return Source(name, text, prog.decode() + "." + lang.decode(), output, "\n".join(po) + "\n")


def long_block():
    """The repeated block of the long source: 1,000 lines, mostly comments (ten of them longer
    than 255 bytes), fifty blank lines and one text line for each of the numbers 1 to 250."""
    body, texts = [], []
    for i in range(1000):
        if i % 4 == 1:
            number = 1 + i // 4
            body.append(b'%d: "Text line %04d of a long source, %%s and ^G in it"' % (number, i))
            texts.append((number, b"Text line %04d of a long source, %%s and \x07 in it" % i))
        elif i % 100 == 3:
            body.append(b"; a long comment line %04d " % i + b"y" * (260 + i * 13 % 400))
        elif i % 20 == 7:
            body.append(b"")
        else:
            body.append(b"; comment line %04d of the block, " % i + b"x" * (10 + i * 7 % 60))
    return b"\r\n".join(body) + b"\r\n", texts


def long_output(repeats):
    """The language file of the long source of `repeats` blocks: every text fills up to its 255
    bytes within the first few blocks and takes nothing more; Count counts every text line."""
    _, texts = long_block()
    stored = {}
    for _ in range(min(repeats, 10)):  # ten blocks fill every text
        for number, text in texts:
            stored[number] = (stored.get(number, b"") + text)[:255]
    count = len(texts) * repeats
    header = header_image(b"LONG", b"ENG", b"Y" + b"\x00" * 7, b"", count & 0xFFFF)
    return language_file(header, sorted(stored.items()))


def write_long(path, lines):
    head = b'LANGID: "eng"\r\nPROGNAME: "long"\r\nYESDEF: "Y"\r\n'
    block, _ = long_block()
    repeats = max(1, lines // 1000)
    with open(path, "wb") as f:
        f.write(head)
        for _ in range(repeats):
            f.write(block)
    return long_output(repeats)


def generate(work, args):
    """Writes the corpora under `work` unless the same ones are there already."""
    stamp = os.path.join(work, "corpus.json")
    wanted = {"version": 4, "sources": args.sources, "strings": args.strings,
              "long_lines": args.long_lines}
    if os.path.exists(stamp):
        with open(stamp) as f:
            if json.load(f) == wanted:
                with open(os.path.join(work, "expected.json")) as g:
                    return json.load(g)
    shutil.rmtree(work, ignore_errors=True)
    for sub in ("batch", "po", "long", "long10", "expected"):
        os.makedirs(os.path.join(work, sub))
    rng = random.Random(20261222)
    manifest, expected = [], {"batch": {}}

    def keep(name, image):
        with open(os.path.join(work, "expected", name), "wb") as f:
            f.write(image)
    for serial in range(1, args.sources + 1):
        source = make_source(rng, serial, args.strings)
        with open(os.path.join(work, "batch", source.name), "wb") as f:
            f.write(source.text)
        with open(os.path.join(work, "po", source.name[:-4] + ".po"), "w", encoding="utf-8") as f:
            f.write(source.po)
        manifest.append("%s %s %d" % (source.name, source.output_name, len(source.output)))
        expected["batch"][source.name] = source.output_name
        keep(source.output_name, source.output)
    with open(os.path.join(work, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")
    keep("LONG.ENG", write_long(os.path.join(work, "long", "LONG.TXT"), args.long_lines))
    keep("LONG10.ENG", write_long(os.path.join(work, "long10", "LONG.TXT"), 10 * args.long_lines))
    with open(os.path.join(work, "expected.json"), "w") as f:
        json.dump(expected, f)
    with open(stamp, "w") as f:
        json.dump(wanted, f)
    return expected


# ----------------------------------------------------------------------------------------------
# Running


DEVNULL = os.open(os.devnull, os.O_WRONLY)
ENV = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}


def spawn(argv):
    """Runs argv with standard output to /dev/null; returns the seconds it took."""
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, ENV, file_actions=[(os.POSIX_SPAWN_DUP2, DEVNULL, 1),
                                                           (os.POSIX_SPAWN_DUP2, DEVNULL, 2)])
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("bench: %s failed with status %d" % (" ".join(argv), status))
    return elapsed


def timed(commands):
    """Runs a list of commands one after the other; returns the total seconds."""
    return sum(spawn(argv) for argv in commands)


def rounds(contenders, count, setup=None):
    """contenders: {name: list of commands}. Runs each contender once per round, one after the
    other, the order turned by one from round to round, `setup` (untimed) before every run; one
    round first warms the page cache and the binaries. Returns {name: [seconds per round]}."""
    names = list(contenders)
    times = {name: [] for name in names}
    for r in range(count + 1):
        for name in names[r % len(names):] + names[: r % len(names)]:
            if setup:
                setup()
            seconds = timed(contenders[name])
            if r:
                times[name].append(seconds)
    return times


def ratio_figure(times, a, b):
    """The paired ratios A/B of each round: (median, lowest, highest, median A, median B)."""
    ratios = [x / y for x, y in zip(times[a], times[b])]
    return (statistics.median(ratios), min(ratios), max(ratios), statistics.median(times[a]),
            statistics.median(times[b]))


def peak_rss(helper, argv, runs=5):
    """The median peak resident memory of argv in KiB, measured by the small helper (argv may
    begin with its --any-status)."""
    peaks = []
    for _ in range(runs):
        done = subprocess.run([helper] + argv, env=ENV, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit("bench: %s failed" % " ".join(argv))
        peaks.append(int(done.stdout))
    return statistics.median(peaks)


def tool_memory(work, peak, mivotac, mivota, sizes):
    """Peak memory of mivota check and convert on hostile inputs of each size in MB: every byte
    0xFF, one error line per two bytes, a line of half the input. Returns rows (label, peak,
    bound, mivotac's peak on the same input or None): the bound is mivota's own start-up peak +
    16 MiB + twice the longest line."""
    directory = os.path.join(work, "hostile")
    os.makedirs(directory, exist_ok=True)
    start_up = peak_rss(peak, [mivota, "--version"])
    rows = []
    for mb in sizes:
        size = int(mb * 1e6)
        kinds = (("FF", "0xFF", b"\xff", 0, size),
                 ("ERRORS", "error lines", b"x\r", 0, 2),
                 ("LINE", "long line", b"; c\r\n", size // 2, size // 2))
        for name, label, unit, line, longest in kinds:
            path = os.path.join(directory, name + ".TXT")
            with open(path, "wb") as f:
                if line:
                    f.write(b'1: "' + b"y" * (line - 7) + b'"\r\n')
                block = unit * (1 << 20)
                for done in range(line, size, len(block)):
                    f.write(block[: size - done])
            theirs = peak_rss(peak, ["--any-status", mivotac, path], runs=1)
            bound = start_up + 16 * 1024 + 2 * longest // 1024
            for i, command in enumerate((["check"], ["convert", "--to-cp437"],
                                         ["convert", "--to-utf8"])):
                kib = peak_rss(peak, ["--any-status", mivota] + command + [path], runs=1)
                rows.append(("mivota %s, %g MB %s, vs its bound" % (command[-1].lstrip("-"), mb,
                                                                   label),
                             kib, bound, theirs if i == 2 else None))
            os.remove(path)
    return rows


def run_quiet(argv):
    """Runs argv once, its output thrown away; exits when it fails."""
    if subprocess.run(argv, env=ENV, stdout=subprocess.DEVNULL).returncode != 0:
        sys.exit("bench: %s failed" % " ".join(argv))


def workflow_corpus(work, mivota):
    """The translation workflow's corpus under work/workflow: BASE.TXT, a base of 450 strings;
    OLD.TXT, the base it was before (a tenth of its texts other, a twentieth of its strings not
    yet there, 20 strings it has no more); TRANS.TXT, a translation of OLD.TXT made by init
    --fill with every text line then translated (upper-cased); and the PO files that gettext's
    tools take for the same work: trans.po (TRANS against OLD), base.pot (BASE's template) and
    new.po (TRANS against BASE). Returns the directory."""
    directory = os.path.join(work, "workflow")
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    rng = random.Random(2027)
    base = make_source(rng, 9000, 450).text  # ENG
    numbers = set()
    old = []
    for line in base.split(b"\r\n"):
        head = line.split(b" ", 1)[0]
        number = head.rstrip(b":+")
        if number.isdigit() and head != number:
            numbers.add(int(number))
            if int(number) % 20 == 3:
                continue  # new in BASE
            if head.endswith(b":") and int(number) % 10 == 7:
                line = line[:-1] + b' (as it was)"'
        old.append(line)
    retired = [n for n in range(1, 501) if n not in numbers][:20]
    old += [b'%d: "A text that the base has no more, %d"' % (n, n) for n in retired]
    paths = {name: os.path.join(directory, name) for name in
             ("BASE.TXT", "OLD.TXT", "TRANS0.TXT", "TRANS.TXT", "trans.po", "base.pot", "new.po")}
    with open(paths["BASE.TXT"], "wb") as f:
        f.write(base)
    with open(paths["OLD.TXT"], "wb") as f:
        f.write(b"\r\n".join(old).rstrip(b"\r\n") + b"\r\n")
    run_quiet([mivota, "init", "--reference", paths["OLD.TXT"], "--langid", "deu", "--fill",
               "-o", paths["TRANS0.TXT"]])
    with open(paths["TRANS0.TXT"], "rb") as f:
        lines = f.read().split(b"\r\n")
    translated = []
    for line in lines:
        head = line.split(b" ", 1)[0]
        if head.endswith(b":") and head[:-1].isdigit():
            tag, value = line.split(b" ", 1)
            line = tag + b" " + value.upper().replace(b"%S", b"%s").replace(b"^G", b"^g")
        translated.append(line)
    with open(paths["TRANS.TXT"], "wb") as f:
        f.write(b"\r\n".join(translated))
    run_quiet([mivota, "po", "export", "--reference", paths["OLD.TXT"], paths["TRANS.TXT"], "-o",
               paths["trans.po"]])
    run_quiet([mivota, "po", "export", "--reference", paths["BASE.TXT"], "-o", paths["base.pot"]])
    run_quiet([mivota, "po", "export", "--reference", paths["BASE.TXT"], paths["TRANS.TXT"], "-o",
               paths["new.po"]])
    return directory


def workflow_times(directory, mivota, pairs, show):
    """Each workflow command against gettext's tool for the same work, in paired rounds."""
    tool = {name: shutil.which(name, path=ENV["PATH"]) for name in ("msgfmt", "msgmerge", "msgcat")}
    at = lambda name: os.path.join(directory, name)

    def restore():
        shutil.copyfile(at("TRANS.TXT"), at("UPDATED.TXT"))
    figures = (
        ("update vs msgmerge", restore,
         [mivota, "update", "--reference", at("BASE.TXT"), at("UPDATED.TXT")],
         [tool["msgmerge"], "-q", "-o", at("merged.po"), at("trans.po"), at("base.pot")]),
        ("status vs msgfmt --statistics", None,
         [mivota, "status", "--reference", at("BASE.TXT"), at("TRANS.TXT")],
         [tool["msgfmt"], "--statistics", "-o", "/dev/null", at("new.po")]),
        ("po export vs msgcat", None,
         [mivota, "po", "export", "--reference", at("BASE.TXT"), at("TRANS.TXT"), "-o",
          at("exported.po")],
         [tool["msgcat"], "-o", at("catted.po"), at("new.po")]),
        ("check vs msgfmt -c", None,
         [mivota, "check", "--reference", at("BASE.TXT"), at("TRANS.TXT")],
         [tool["msgfmt"], "-c", "-o", "/dev/null", at("new.po")]),
    )
    for label, setup, ours, theirs in figures:
        times = rounds({"mivota": [ours], "gettext": [theirs]}, pairs, setup=setup)
        show("mivota %s" % label, None, ratio_figure(times, "mivota", "gettext"))


def workflow_memory(directory, work, peak, mivotac, mivota, long_source):
    """The peak memory of each mivota command beside mivotac's on the same source: on the
    workflow's translation and on the long source (as base and translation both). Returns rows
    (label, KiB, mivotac's KiB)."""
    rows = []
    for what, base, source in (("translation", os.path.join(directory, "BASE.TXT"),
                                os.path.join(directory, "TRANS.TXT")),
                               ("long source", long_source, long_source)):
        scratch = os.path.join(work, "workflow-memory")
        shutil.rmtree(scratch, ignore_errors=True)
        os.makedirs(scratch)
        at = lambda name: os.path.join(scratch, name)
        shutil.copyfile(source, at("SOURCE.TXT"))
        theirs = peak_rss(peak, ["--any-status", mivotac, at("SOURCE.TXT")], runs=1)
        run_quiet([mivota, "po", "export", "--reference", base, source, "-o", at("S.po")])
        commands = (
            ("init", ["init", "--reference", base, "--langid", "xx", "-o", at("NEW.TXT")]),
            ("update", ["update", "--reference", base, at("SOURCE.TXT")]),
            ("status", ["status", "--reference", base, source]),
            ("po export", ["po", "export", "--reference", base, source, "-o", at("E.po")]),
            ("po import", ["po", "import", "--reference", base, at("S.po"), "-o",
                           at("IMPORTED.TXT")]),
            ("check", ["check", "--reference", base, source]),
            ("compile -o -", ["compile", "-o", "-", source]),
        )
        size = os.path.getsize(source) // 1024
        for label, argv in commands:
            kib = peak_rss(peak, ["--any-status", mivota] + argv, runs=1)
            rows.append(("mivota %s, %s (%d KiB)" % (label, what, size), kib, theirs))
    return rows


def check_outputs(directory, expected):
    """expected: {output name: file with the expected bytes}. Exits when one is missing or differs."""
    for name, reference in expected.items():
        path = os.path.join(directory, name)
        try:
            with open(path, "rb") as f:
                actual = f.read()
        except OSError:
            sys.exit("bench: mivotac did not write " + path)
        with open(reference, "rb") as f:
            if actual != f.read():
                sys.exit("bench: %s differs from the expected language file" % path)


def syscalls_per_source(argv, sources, work):
    """System calls per source of one run under strace -c, or None without strace."""
    strace = shutil.which("strace")
    if strace is None:
        return None
    counts = os.path.join(work, "strace.txt")
    subprocess.run([strace, "-f", "-c", "-o", counts] + argv, env=ENV, check=True,
                   stdout=subprocess.DEVNULL)
    with open(counts) as f:
        total = [line.split() for line in f if line.rstrip().endswith("total")]
    return int(total[-1][3]) / sources


def ensure_msgfmt():
    if shutil.which("msgfmt", path=ENV["PATH"]):
        return shutil.which("msgfmt", path=ENV["PATH"])
    if os.geteuid() != 0:
        sys.exit("bench: msgfmt is missing; install the gettext package")
    print("== installing gettext", flush=True)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "update", "-qq"], check=True, env=env)
    subprocess.run(["apt-get", "install", "-y", "-qq", "gettext"], check=True, env=env)
    return shutil.which("msgfmt", path=ENV["PATH"])


def build_helpers(work):
    cc = shutil.which("cc") or shutil.which("gcc")
    cxx = shutil.which("c++") or shutil.which("g++")
    floor = os.path.join(work, "io_floor")
    hello = os.path.join(work, "hello_cout")
    peak = os.path.join(work, "peak_rss")
    subprocess.run([cc, "-O2", "-o", floor, os.path.join(BENCH, "io_floor.c")], check=True)
    subprocess.run([cxx, "-O2", "-o", hello, os.path.join(BENCH, "hello_cout.cpp")], check=True)
    # Static, so that the memory the measuring process hands to its child is as small as can be.
    peak_source = os.path.join(BENCH, "peak_rss.c")
    if subprocess.run([cc, "-O2", "-static", "-o", peak, peak_source]).returncode != 0:
        subprocess.run([cc, "-O2", "-o", peak, peak_source], check=True)
    return floor, hello, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--mivotac", default=os.path.join(ROOT, "build", "dev", "mivotac"))
    parser.add_argument("--baseline", help="another mivotac (an older build) measured side by "
                        "side with the first, in the same rounds, and against it")
    parser.add_argument("--mivota", default=os.path.join(ROOT, "build", "dev", "mivota"))
    parser.add_argument("--work", help="where the corpora go (default build/bench, or "
                        "build/bench-quick with --quick)")
    parser.add_argument("--quick", action="store_true", help="tiny corpora, a few rounds")
    parser.add_argument("--pairs", type=int, help="rounds per figure (default 11)")
    parser.add_argument("--sources", type=int, default=2000)
    parser.add_argument("--strings", type=int, default=300)
    parser.add_argument("--single", type=int, default=100, help="files compiled one by one")
    parser.add_argument("--long-lines", type=int, default=500000)
    args = parser.parse_args()
    if args.quick:
        args.sources, args.single, args.long_lines = 40, 10, 20000
        args.pairs = args.pairs or 3
    args.pairs = args.pairs or 11
    args.work = args.work or os.path.join(ROOT, "build", "bench-quick" if args.quick else "bench")
    args.single = min(args.single, args.sources)
    compilers = {"mivotac": os.path.abspath(args.mivotac)}
    if args.baseline:
        compilers["baseline"] = os.path.abspath(args.baseline)
    for path in compilers.values():
        if not os.access(path, os.X_OK):
            sys.exit("bench: no mivotac at %s; build it first (cmake --build --preset dev)" % path)
    if not os.access(args.mivota, os.X_OK):
        sys.exit("bench: no mivota at %s; build it first (cmake --build --preset dev)" % args.mivota)

    started = time.perf_counter()
    msgfmt = ensure_msgfmt()
    wc = shutil.which("wc", path=ENV["PATH"])
    work = os.path.abspath(args.work)
    expected = generate(work, args)
    floor, hello, peak = build_helpers(work)
    batch = os.path.join(work, "batch")
    manifest = os.path.join(work, "manifest.txt")
    long_source = os.path.join(work, "long", "LONG.TXT")
    long10 = os.path.join(work, "long10", "LONG.TXT")
    outputs = [os.path.join(batch, name) for name in expected["batch"].values()]

    def remove_outputs():
        for path in outputs:
            try:
                os.remove(path)
            except FileNotFoundError:
                pass

    # Every figure below is only worth something if each compiler did the whole job.
    reference = os.path.join(work, "expected")
    for compiler in compilers.values():
        remove_outputs()
        spawn([compiler, batch + "/*.TXT"])
        check_outputs(batch, {out: os.path.join(reference, out) for out in expected["batch"].values()})
        spawn([compiler, long_source])
        check_outputs(os.path.dirname(long_source), {"LONG.ENG": os.path.join(reference, "LONG.ENG")})
        spawn([compiler, long10])
        check_outputs(os.path.dirname(long10), {"LONG.ENG": os.path.join(reference, "LONG10.ENG")})
    mb = os.path.getsize(long_source) / 1e6
    print("corpora: %d sources x %d strings (%.1f MB), a long source of %d lines (%.1f MB)"
          % (args.sources, args.strings,
             sum(os.path.getsize(os.path.join(batch, n)) for n in expected["batch"]) / 1e6,
             args.long_lines, mb))
    print("every expected language file was written, byte for byte, by " + " and ".join(compilers))
    print("medians of %d paired ratios A/B, each pair from one round that runs every contender "
          "once; [lowest, highest] ratio; median times for context\n" % args.pairs)

    rows = []

    def show(label, target, figure, unit="ms"):
        ratio, low, high, ta, tb = figure
        rows.append((label, ratio, target))
        note = ("%.1f ms vs %.1f ms" % (ta * 1e3, tb * 1e3) if unit == "ms"
                else "%d KiB vs %d KiB" % (ta, tb))
        print("  %-50s %6.2f [%.2f, %.2f]  %-9s  %s"
              % (label, ratio, low, high, "<= %.2f" % target if target else "", note), flush=True)

    def against(times, floors):
        """For each compiler: a row per floor (label, target, floor name); then new vs baseline."""
        for name in compilers:
            for label, target, floor_name in floors:
                show("%s: %s" % (name, label), target, ratio_figure(times, name, floor_name))
        if args.baseline:
            show("mivotac vs baseline", None, ratio_figure(times, "mivotac", "baseline"))

    print("clean build (the outputs removed before every run, untimed)")
    contenders = {name: [[path, batch + "/*.TXT"]] for name, path in compilers.items()}
    contenders["bare"] = [[floor, "bare", batch, manifest]]
    contenders["full"] = [[floor, "full", batch, manifest]]
    times = rounds(contenders, args.pairs, setup=remove_outputs)
    against(times, [("clean batch vs bare I/O floor", 2.0, "bare"),
                    ("clean batch vs full I/O floor", 1.3, "full")])

    print("rebuild (over the outputs of the run before)")
    del contenders["bare"]
    times = rounds(contenders, args.pairs)
    against(times, [("rebuild vs full I/O floor", 1.15, "full")])

    names = sorted(expected["batch"])[: args.single]
    print("single files (%d, one run each)" % len(names))
    contenders = {name: [[path, os.path.join(batch, n)] for n in names]
                  for name, path in compilers.items()}
    contenders["msgfmt"] = [[msgfmt, "-o", os.path.join(work, "po", n[:-4] + ".mo"),
                             os.path.join(work, "po", n[:-4] + ".po")] for n in names]
    times = rounds(contenders, args.pairs)
    against(times, [("single file vs msgfmt", 0.25, "msgfmt")])

    print("long source (%.0f MB, %d lines)" % (mb, args.long_lines))
    contenders = {name: [[path, long_source]] for name, path in compilers.items()}
    contenders["wc"] = [[wc, "-l", long_source]]
    times = rounds(contenders, args.pairs)
    against(times, [("long source vs wc -l", 3.0, "wc")])

    print("peak memory (KiB, median of a few runs; no spread)")
    hello_rss = peak_rss(peak, [hello])
    peaks = {}
    for name, original in compilers.items():
        # A copy, made the same way for every compiler: the pages of the program file that a run
        # maps count in its peak, and how many the kernel maps at once depends on how the file
        # was written. The same program written by the linker peaked 50 to 130 KiB away from its
        # copy, and not the same from run to run.
        path = os.path.join(work, "peak-" + name)
        shutil.copyfile(original, path)
        shutil.copymode(original, path)
        peaks[name] = (peak_rss(peak, [path, batch + "/*.TXT"], runs=3),
                       peak_rss(peak, [path, long_source]),
                       peak_rss(peak, [path, long10], runs=3))
        batch_rss, long_rss, long10_rss = peaks[name]
        for label, a, b in (("batch vs std::cout program", batch_rss, hello_rss),
                            ("long source vs std::cout program", long_rss, hello_rss),
                            ("growth, %.0f MB to %.0f MB source" % (mb, 10 * mb), long10_rss,
                             long_rss)):
            show("%s: %s" % (name, label), 1.1, (a / b, a / b, a / b, a, b), unit="KiB")
    if args.baseline:
        for i, what in enumerate(("batch", "long source", "%.0f MB source" % (10 * mb))):
            a, b = peaks["mivotac"][i], peaks["baseline"][i]
            show("mivotac vs baseline, %s" % what, None, (a / b, a / b, a / b, a, b), unit="KiB")
    for label, kib, bound, theirs in tool_memory(work, peak, compilers["mivotac"],
                                                 os.path.abspath(args.mivota),
                                                 (1, 4) if args.quick else (20, 200)):
        show(label, 1.0, (kib / bound, kib / bound, kib / bound, kib, bound), unit="KiB")
        if theirs is not None:
            print("  %-50s %d KiB" % ("  mivotac on the same input", theirs))

    print("the translation workflow against gettext's tools for the same work (a translation of "
          "450 strings; the PO files of it for gettext)")
    directory = workflow_corpus(work, os.path.abspath(args.mivota))
    workflow_times(directory, os.path.abspath(args.mivota), args.pairs, show)
    print("peak memory of the mivota commands (KiB, one run each), mivotac's on the same source")
    for label, kib, theirs in workflow_memory(directory, work, peak, compilers["mivotac"],
                                              os.path.abspath(args.mivota), long_source):
        print("  %-50s %9d KiB  mivotac %d KiB" % (label, kib, theirs), flush=True)

    # Over a clean build (each new file is linked straight to its name) and a rebuild (each
    # renamed over the old one). The floor's files are left in the batch; the next run compiles
    # it first of all.
    per_output = []
    for argv in ([compilers["mivotac"], batch + "/*.TXT"], [floor, "full", batch, manifest]):
        remove_outputs()
        per_output += [syscalls_per_source(argv, args.sources, work) for _ in ("clean", "rebuild")]
    if per_output[0] is not None:
        print("\n  system calls per output file (strace -f -c, batch): mivotac %.1f clean, %.1f "
              "rebuild; floor with console and rename %.1f clean, %.1f rebuild" % tuple(per_output))

    missed = [row[0] for row in rows if row[2] and row[1] > row[2]]
    targeted = [row for row in rows if row[2]]
    print("\n%d of %d figures within target; %.0f s in all"
          % (len(targeted) - len(missed), len(targeted), time.perf_counter() - started))
    for label in missed:
        print("  missed: " + label)


if __name__ == "__main__":
    main()
