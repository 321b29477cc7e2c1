#!/usr/bin/env python3
"""Writes the seed language files of the fuzz targets that read them.

    fuzz/make_language_file_seeds.py build/dev/mivotac

Compiles examples/*.TXT and the sources of fuzz/corpus/compile_source/ with the given mivotac
(a source that gives no file, as one with an error or an output name mivotac refuses, gives no
seed), adds hand-made images at the edges of the layout (no entries, entries of Id 0, empty texts,
texts of 255 bytes, 500 entries, room bytes behind a shorter value, a Count without text lines,
output names that mivotac refuses to write) and writes them all to
fuzz/corpus/read_language_file/ and fuzz/corpus/dump_round_trip/.
The layout is the one described in langdata/language_file.h.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SIGNATURE = b"Quorbantech language file v1.10\x1a"
TARGETS = ("read_language_file", "dump_round_trip")


def counted(value, room, length=None):
    value = value.ljust(room, b"\0")
    return bytes([len(value.rstrip(b"\0")) if length is None else length]) + value


def image(entries, prog=b"EDIT", lang=b"ENG", prog_length=None, keys=b"YNSyns][",
          enter=b"Enter", count=None):
    """entries: (Id, text) in index order."""
    if count is None:
        count = sum(1 for number, _ in entries if number != 0)
    header = (SIGNATURE + struct.pack("<H", 0x0110) + counted(prog, 8, prog_length) +
              counted(lang, 3) + keys + counted(enter, 10) + bytes(10) + struct.pack("<H", count))
    assert len(header) == 78
    index, texts = b"", b""
    for number, text in entries:
        index += struct.pack("<HHB", number, len(texts), len(text))
        texts += text
    return header + index + texts


HAND_MADE = {
    "no_entries.lng": image([]),
    "count_without_text_lines.lng": image([], count=3),
    "key_lines_only.lng": image([(0, b"YN\0"), (2, b"Overwrite?"), (0, b"A\0B\0")]),
    "id0_without_key.lng": image([(0, b""), (1, b"x"), (0, b"text after the key")]),
    "empty_texts.lng": image([(1, b""), (2, b""), (500, b"")]),
    "texts_of_255.lng": image([(1, bytes(range(1, 256))), (0, b"K" * 254 + b"\0"),
                               (0, b"\0" + b"L" * 254), (500, b"%" * 255)]),
    "text_of_255_exact.lng": image([(1, b"a" * 255), (2, b"YN\0" + b"b" * 252),
                                    (0, b"C" * 200 + b"\0" + b"D" * 54)]),
    "five_hundred.lng": image([(n, b"") for n in range(1, 501)]),
    "room_behind_length.lng": image([(7, b"Q")], prog=b"EDITNAME", prog_length=2),
    "lower_case_name.lng": image([(1, b"t\x0d\x1a^#%")], prog=b"edit", lang=b"eng"),
    "controls_in_header.lng": image([(3, b"\t\x7f")], keys=b"\x0d\x1a\0\x0a\x09\x7f\xff ",
                                    enter=b"\x1a\x0d"),
    # What a source without a PROGNAME: line, or with LF line ends, would give: ".ENG".
    "empty_prog_name.lng": image([(1, b"one")], prog=b"EDIT", prog_length=0),
    "hidden_prog_name.lng": image([(1, b"one")], prog=b".EDIT"),
    "slash_in_lang_id.lng": image([], lang=b"E/G"),
}


def compiled(mivotac, sources, prefix):
    """The language files mivotac writes for each source, named after the source."""
    seeds = {}
    for source in sources:
        with tempfile.TemporaryDirectory() as work:
            shutil.copy(source, os.path.join(work, "SOURCE.TXT"))
            subprocess.run([mivotac, "SOURCE.TXT"], cwd=work, stdout=subprocess.DEVNULL,
                           check=False)
            stem = os.path.splitext(os.path.basename(source))[0].lower()
            for name in sorted(os.listdir(work)):
                if name != "SOURCE.TXT":
                    with open(os.path.join(work, name), "rb") as f:
                        seeds[prefix + stem + ".lng"] = f.read()
    return seeds


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    mivotac = os.path.abspath(sys.argv[1])
    sources = [os.path.join(root, "examples", n) for n in sorted(os.listdir(
        os.path.join(root, "examples"))) if n.endswith(".TXT")]
    corpus = os.path.join(root, "fuzz", "corpus", "compile_source")
    seeds = compiled(mivotac, sources, "example_")
    seeds.update(compiled(mivotac, [os.path.join(corpus, n) for n in sorted(os.listdir(corpus))],
                          "source_"))
    seeds.update(HAND_MADE)
    for target in TARGETS:
        out = os.path.join(root, "fuzz", "corpus", target)
        os.makedirs(out, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)
        print(f"{len(seeds)} seeds in {os.path.relpath(out, root)}")


if __name__ == "__main__":
    main()
