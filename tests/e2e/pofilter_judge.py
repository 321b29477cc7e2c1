#!/usr/bin/python3
"""The consistency warnings of `mivota check --reference`, judged by translate-toolkit's pofilter.

Each pair of a base language and a translation is exported to PO (`mivota po export`) and
pofilter runs its tests of the same meaning on it. Every entry that a test flags must have our
finding of that meaning at the line of that part of the translation, and every finding of ours
must be flagged; a difference passes only as a row of the table of differences below (which the
documentation shows), and with the seeded corpus every row must be met by its case.

Usage: pofilter_judge.py MIVOTA seeded|examples|ui EXAMPLES_DIR
"""

import json
import os
import random
import re
import subprocess
import sys
import tempfile

import polib

MIVOTA = sys.argv[1]
MODE = sys.argv[2]
EXAMPLES = sys.argv[3]

# pofilter's tests, and ours, by what they mean.
TESTS = {
    "endpunc": "endpunc",
    "startwhitespace": "startwhitespace",
    "endwhitespace": "endwhitespace",
    "doublespacing": "doublespacing",
    "newlines": "newlines",
    "numbers": "numbers",
    "brackets": "brackets",
    "tabs": "control",
    "escapes": "control",
    "unchanged": "unchanged",
    "long": "length",
    "short": "length",
}
CODES = {
    "end-punctuation": "endpunc",
    "leading-spaces": "startwhitespace",
    "trailing-spaces": "endwhitespace",
    "double-spaces": "doublespacing",
    "line-break-count": "newlines",
    "line-breaks": "newlines",
    "numbers": "numbers",
    "brackets": "brackets",
    "control-bytes": "control",
    "unchanged": "unchanged",
    "length": "length",
}


def po_numbers(text):
    """pofilter's numbers of a text (translate.filters.decoration.getnumbers)."""
    from translate.filters import decoration

    return decoration.getnumbers(text)


def space_end(text):
    return text[len(text.rstrip()):]


def end_run(text):
    run = ""
    for c in reversed(text.rstrip()):
        if c in ".!?:" or c.isspace():
            run = c + run
        else:
            break
    return run


# The differences, each with why (docs/translators.md, the table of differences): (name, the side
# that finds it, the meaning, a test of the PO entry). "pofilter" flags what we do not; "mivota"
# finds what pofilter does not flag; None, either.
ROWS = [
    (
        "keywords",
        "pofilter",
        None,
        lambda e: not re.fullmatch(r"\d+(:|\+\d*)", e.msgctxt or ""),
    ),
    (
        "control-bytes",
        "mivota",
        "control",
        lambda e: True,
    ),
    (
        "space-before-end-punctuation",
        "pofilter",
        "endpunc",
        lambda e: end_run(e.msgid).replace(" ", "").replace("\u00a0", "")
        == end_run(e.msgstr).replace(" ", "").replace("\u00a0", ""),
    ),
    (
        "lone-cr-lf",
        "mivota",
        "newlines",
        lambda e: (e.msgid.count("^M"), e.msgid.count("^J"))
        != (e.msgstr.count("^M"), e.msgstr.count("^J")),
    ),
    (
        "end-punctuation-after-other-end-spaces",
        "mivota",
        "endpunc",
        lambda e: space_end(e.msgid) != space_end(e.msgstr),
    ),
    (
        "breaks-at-one-end",
        None,
        None,
        lambda e: any(t.startswith("^M^J") or t.endswith("^M^J") for t in (e.msgid, e.msgstr)),
    ),
    (
        "caret-brackets",
        "pofilter",
        "brackets",
        lambda e: (e.msgid.count("^["), e.msgid.count("^]"))
        != (e.msgstr.count("^["), e.msgstr.count("^]")),
    ),
    (
        "hash-and-percent",
        "pofilter",
        "numbers",
        lambda e: (e.msgid.count("#23"), e.msgid.count("#25"))
        != (e.msgstr.count("#23"), e.msgstr.count("#25")),
    ),
]


def run(args, **kw):
    return subprocess.run(args, capture_output=True, **kw)


def escaped(text):
    """A text as a source writes it, or None where code page 437 cannot hold it."""
    text = text.replace("\r\n", "\n").replace("\n", "\r\n")
    out = ""
    for c in text:
        if c in '"#^%' or ord(c) < 0x20 or ord(c) == 0x7F:
            out += "#%02X" % ord(c)
        else:
            try:
                c.encode("cp437")
            except UnicodeEncodeError:
                return None
            out += c
    return out


def source(langid, texts, header=()):
    """A source of `texts`, {number: (text, [keys])}, and the line of each part: {tag: line}."""
    lines = ['LANGID: "%s"' % langid, 'PROGNAME: "judge"'] + list(header)
    parts = {}
    for number, (text, keys) in sorted(texts.items()):
        for k, key in enumerate(keys):
            lines.append('%d+ "%s"' % (number, key))
            parts["%d+%s" % (number, "" if k == 0 else k + 1)] = len(lines)
        if text is not None:
            lines.append('%d: "%s"' % (number, text))
            parts["%d:" % number] = len(lines)
    return "".join(line + "\r\n" for line in lines).encode("cp437"), parts


def part_lines(data):
    """The line of each part of a source as written: {tag: line}."""
    parts = {}
    keys = {}
    for n, line in enumerate(data.split(b"\r\n"), 1):
        m = re.match(rb"(\d+)([:+])", line)
        if not m:
            continue
        number = int(m.group(1))
        if m.group(2) == b":":
            parts.setdefault("%d:" % number, n)
        else:
            keys[number] = keys.get(number, 0) + 1
            parts["%d+%s" % (number, "" if keys[number] == 1 else keys[number])] = n
    return parts


def judge(dir, base_name, translation_name, met, problems, context):
    with open(os.path.join(dir, translation_name), "rb") as f:
        lines = part_lines(f.read())
    tag_of_line = {}
    for tag, line in lines.items():
        tag_of_line.setdefault(line, tag)
    po = os.path.join(dir, translation_name + ".po")
    done = run([MIVOTA, "po", "export", "--reference", base_name, translation_name, "-o", po],
               cwd=dir)
    if done.returncode != 0:
        problems.append("%s: po export failed: %s" % (context, done.stderr.decode()))
        return 0
    entries = {e.msgctxt: e for e in polib.pofile(po)}
    language = polib.pofile(po).metadata.get("Language", "")
    flagged = po + ".flagged"
    args = ["pofilter", "--progress=none", "--language=" + language]
    for test in TESTS:
        args += ["-t", test]
    done = run(args + [po, flagged])
    if done.returncode != 0:
        problems.append("%s: pofilter failed: %s" % (context, done.stderr.decode()))
        return 0
    theirs = set()
    nothing = not os.path.exists(flagged) or os.path.getsize(flagged) == 0
    for e in [] if nothing else polib.pofile(flagged):
        for note in e.tcomment.splitlines():
            m = re.match(r"\(pofilter\) (\w+):", note)
            if m and m.group(1) in TESTS:
                theirs.add((e.msgctxt, TESTS[m.group(1)]))
    done = run([MIVOTA, "check", "--format=json", "--reference", base_name, translation_name],
               cwd=dir)
    ours = set()
    for f in json.loads(done.stdout)["findings"]:
        if f["code"] not in CODES or f["file"] != translation_name:
            continue
        tag = tag_of_line.get(f["line"])
        if tag is None:
            problems.append("%s: %s at line %s, which is no part's first line"
                            % (context, f["code"], f["line"]))
            continue
        ours.add((tag, CODES[f["code"]]))
    compared = 0
    for tag, meaning in sorted(ours ^ theirs):
        side = "pofilter" if (tag, meaning) in theirs else "mivota"
        entry = entries.get(tag)
        row = None
        if entry is not None:
            for name, row_side, row_meaning, test in ROWS:
                if row_side in (None, side) and row_meaning in (None, meaning) and test(entry):
                    row = name
                    break
        if row is None:
            problems.append("%s: %s %s: only %s finds it (msgid %r, msgstr %r)"
                            % (context, tag, meaning, side,
                               entry.msgid if entry else None, entry.msgstr if entry else None))
        else:
            met.add(row)
    return len(entries)


BASE_TEXTS = [
    "Save the changes?", "The file was saved.", "Name: ", "Press %E to go on.",
    "Line too long: cut after 255 characters.", "Open (read only)", "Copying 3 of 12 files",
    " Indented text", "Ready.", "Overwrite it? %L%Y%R/%n ", "Error [disk full]",
    "Spelling checked: 100#25 of the file.", "Quit", "Cancel", "Help", "Printing page 1",
    "Esc leaves a menu.", "Enter a new name:", "F2 save   F3 open", "Version 2.5 ready!",
]


def mutations(text, rnd):
    """The seeded changes of a translator, each a function of a text as written."""
    def end(t):
        return t.rstrip(".?!: ") if rnd.random() < 0.5 else t + "!"

    def lead(t):
        return t.lstrip() if t.startswith(" ") else " " + t

    def trail(t):
        return t.rstrip() if t.endswith(" ") else t + " "

    def double(t):
        return t.replace(" ", "  ", 1) if "  " not in t else t.replace("  ", " ")

    def breaks(t):
        return t.replace(" ", "#0D#0A", 1)

    def lone(t):
        return t.replace(" ", "#0A", 1)

    def control(t):
        return t + "^G"

    def escape(t):
        return "^[" + t

    def digits(t):
        if "#" in t:
            return t
        return re.sub(r"\d", lambda m: str((int(m.group(0)) + 1) % 10), t, count=1) or t

    def brackets(t):
        return t.replace("(", "", 1).replace("[", "{", 1)

    def same(t):
        return t

    def upper(t):
        return t.upper()

    def longer(t):
        return t + " und noch viel mehr Text" * 4

    def short(t):
        return "x"

    def hash_(t):
        return t.replace("#25", "")

    def space_punct(t):
        return t[:-1] + " " + t[-1] if t and t[-1] in "?!:" else t

    return [end, lead, trail, double, breaks, lone, control, escape, digits, brackets, same, upper,
            longer, short, hash_, space_punct]


def seeded(dir, met, problems):
    rnd = random.Random(32)
    base, translation = {}, {}
    number = 0
    for text in BASE_TEXTS:
        for change in mutations(text, rnd):
            number += 1
            base[number] = (text, [])
            translation[number] = (change(text), [])
            # A second change on top of the first, for what two changes do together.
            if rnd.random() < 0.3:
                number += 1
                other = rnd.choice(mutations(text, rnd))
                base[number] = (text, [])
                translation[number] = (other(change(text)), [])
    # Key lines are parts of their own.
    number += 1
    base[number] = ("Really?", ["yn"])
    translation[number] = ("Wirklich?", ["jn"])
    # A keyword the translation leaves as it is.
    base_bytes, _ = source("eng", base, ['ENTER: "Enter"'])
    translation_bytes, _ = source("deu", translation, ['ENTER: "Enter"'])
    with open(os.path.join(dir, "EN.TXT"), "wb") as f:
        f.write(base_bytes)
    with open(os.path.join(dir, "DE.TXT"), "wb") as f:
        f.write(translation_bytes)
    return judge(dir, "EN.TXT", "DE.TXT", met, problems, "seeded")


def examples(dir, met, problems):
    entries = 0
    for name in ("ENGLISH.TXT", "GERMAN.TXT", "FRENCH.TXT"):
        with open(os.path.join(EXAMPLES, name), "rb") as f, open(os.path.join(dir, name), "wb") as g:
            g.write(f.read())
    for name in ("GERMAN.TXT", "FRENCH.TXT"):
        entries += judge(dir, "ENGLISH.TXT", name, met, problems, name)
    return entries


# The languages of the real UI wording: their code for LANGID: and their locale folder.
LANGUAGES = [("deu", "de"), ("fra", "fr"), ("spa", "es"), ("ita", "it"), ("nld", "nl"),
             ("swe", "sv"), ("por", "pt")]


def ui(dir, met, problems):
    entries = 0
    for langid, locale in LANGUAGES:
        folder = "/usr/share/locale/%s/LC_MESSAGES" % locale
        if not os.path.isdir(folder):
            continue
        base, translation = {}, {}
        for mo in sorted(os.listdir(folder)):
            if not mo.endswith(".mo") or len(base) >= 500:
                continue
            done = run(["msgunfmt", os.path.join(folder, mo)])
            if done.returncode != 0:
                continue
            for e in polib.pofile(done.stdout.decode("utf-8", "replace")):
                if len(base) >= 500:
                    break
                if e.msgid_plural or e.msgctxt or not e.msgstr or e.obsolete:
                    continue
                text, translated = escaped(e.msgid), escaped(e.msgstr)
                if text is None or translated is None:
                    continue
                # What a line holds, and what a string holds.
                if max(len(text), len(translated)) > 200:
                    continue
                if max(len(e.msgid), len(e.msgstr)) > 200:
                    continue
                number = len(base) + 1
                base[number] = (text, [])
                translation[number] = (translated, [])
        if not base:
            continue
        sub = os.path.join(dir, locale)
        os.mkdir(sub)
        with open(os.path.join(sub, "EN.TXT"), "wb") as f:
            f.write(source("eng", base)[0])
        with open(os.path.join(sub, "TR.TXT"), "wb") as f:
            f.write(source(langid, translation)[0])
        entries += judge(sub, "EN.TXT", "TR.TXT", met, problems, locale)
    return entries


def main():
    met, problems = set(), []
    with tempfile.TemporaryDirectory() as dir:
        entries = {"seeded": seeded, "examples": examples, "ui": ui}[MODE](dir, met, problems)
    if MODE == "seeded":
        for name, _, _, _ in ROWS:
            if name not in met:
                problems.append("the row %s has no case in the seeded corpus" % name)
    print("%s: %d entries judged, rows met: %s" % (MODE, entries, ", ".join(sorted(met))))
    if entries == 0:
        problems.append("nothing was judged")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
