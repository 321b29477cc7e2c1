"""The Python PO readers as judges of the files that mivota po export writes.

  po_readers.py read FILE...    reads each file with polib, translate-toolkit and babel, and
                                fails (exit status 1, the reader and its error on standard
                                error) on the first that one of them refuses or reads otherwise
  po_readers.py save IN OUT     saves IN as a PO editor does after a translator's work (polib):
                                the header fields of the translator and the tool set
"""
import sys

import polib
from babel.messages.pofile import read_po
from translate.storage import po as ttk_po


def read(path):
    entries = [e for e in polib.pofile(path) if not e.obsolete]
    with open(path, "rb") as f:
        data = f.read()
    units = [u for u in ttk_po.pofile(data).units if not u.isheader() and not u.isobsolete()]
    with open(path, "rb") as f:
        catalog = read_po(f, abort_invalid=True)
    # Every live entry reaches each reader, under its msgctxt.
    ours = sorted((e.msgctxt or "", e.msgid) for e in entries)
    theirs = sorted((u.getcontext(), u.source) for u in units)
    babel = sorted((m.context or "", m.id) for m in catalog if m.id)
    if ours != theirs:
        raise ValueError("translate-toolkit reads other entries than polib")
    if ours != babel:
        raise ValueError("babel reads other entries than polib")


def save(source, target):
    po = polib.pofile(source)
    po.metadata["Last-Translator"] = "J\u00fcrgen \u0141ukasz <jl@example.org>"
    po.metadata["Language-Team"] = "German <de@example.org>"
    po.metadata["PO-Revision-Date"] = "2027-01-02 10:30+0100"
    po.metadata["Plural-Forms"] = "nplurals=2; plural=(n != 1);"
    po.metadata["X-Generator"] = "A PO editor 3.4"
    po.save(target)


def main():
    if sys.argv[1] == "read":
        for path in sys.argv[2:]:
            try:
                read(path)
            except Exception as error:  # each reader raises its own kind
                print(f"{path}: {type(error).__name__}: {error}", file=sys.stderr)
                return 1
        return 0
    save(sys.argv[2], sys.argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main())
