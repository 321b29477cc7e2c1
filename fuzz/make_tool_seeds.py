#!/usr/bin/env python3
"""Writes the seeds of the fuzz targets of the companion command's check and convert.

    fuzz/make_tool_seeds.py

check_source gets the sources of fuzz/corpus/compile_source/ and examples/, and sources made
here for each kind of warning, two sources near and beyond the offset limit of the texts, and
findings in lines beyond the 255 bytes kept. convert gets code page 437 text (every byte, with
each kind of line end) and UTF-8 text: the characters of code page 437, a byte order mark, and
what is no such text (a character the code page lacks, invalid, cut and overlong sequences,
surrogates).
"""
import os
import shutil

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEAD = b'LANGID: "eng"\r\nPROGNAME: "edit"\r\n'


def write(target, name, data):
    directory = os.path.join(ROOT, "fuzz", "corpus", target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def texts(count, size):
    return b"".join(b'%d: "%s"\r\n' % (n, b"x" * size) for n in range(1, count + 1))


def check_source():
    for source in ("fuzz/corpus/compile_source", "examples"):
        directory = os.path.join(ROOT, source)
        for name in sorted(os.listdir(directory)):
            if name.endswith(".md"):
                continue
            shutil.copy(os.path.join(directory, name),
                        os.path.join(ROOT, "fuzz", "corpus", "check_source", name.lower()))
    write("check_source", "warnings.txt", b"\xef\xbb\xbf;\r\n" + HEAD +
          b'YESDEF: "Yes"\r\nYESDEF: "N"\r\nPROGNAME: "averylongname"\r\n12 "x"\r\n'
          b'65537: "wrap"\r\n1: "a"\r\n2: "b"\r\n1: "c"\r\n3: "\x84\xc3\xa4"\r\n'
          b'4: "a\nb"\r\n4+ "' + b"k" * 250 + b'"\r\n;' + b"c" * 300 + b"\r\nx\x1aafter")
    write("check_source", "faults_per_line.txt", HEAD + b'7: "%x %% %q %' + b"%z" * 100 + b'"\r\n')
    write("check_source", "beyond_255.txt", HEAD + b";" + b"c" * 400 + b"\nmore\r\n1: \"" +
          b"y" * 300 + b"\x1a")
    write("check_source", "near_limit.txt", HEAD + texts(240, 248))
    write("check_source", "too_large.txt", HEAD + texts(266, 248))
    write("check_source", "no_keywords.txt", b'1: "x"\n2: "%q"\n')


def convert():
    every_byte = bytes(b for b in range(256) if b not in (0x0d, 0x0a))
    write("convert", "cp437_every_byte.txt", every_byte + b"\r\nlast")
    write("convert", "cp437_line_ends.txt", b"a\r\nb\rc\nd\r\n\r\n\re")
    characters = "".join(chr(c) for c in range(0x20, 0x7f)) + "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0"
    write("convert", "utf8_characters.txt", characters.encode() + b"\n")
    write("convert", "utf8_bom.txt", b'\xef\xbb\xbf1: "\xc3\xa4"\r\n')
    write("convert", "utf8_not_cp437.txt", "1: \"€ ☺ ✓\"\n".encode())
    write("convert", "utf8_invalid.txt",
          b"\xff\xfe x \xc3 y \xe2\x82 z \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \x80\n\xc3")
    write("convert", "utf8_source.txt", (HEAD.decode("cp437") + '1: "Größe ä ■"\n').encode())


if __name__ == "__main__":
    check_source()
    convert()
