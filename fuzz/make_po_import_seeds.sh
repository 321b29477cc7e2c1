#!/usr/bin/env bash
# Writes the seeds of the po_import fuzz target: what mivota po export writes of the bundled
# examples and of a translation in every state, and what gettext's tools (apt-get install
# gettext) make of those as a translator's tools would: a translation begun with msginit and
# filled with msgen, one merged with the template of a changed base, one rewritten by msgcat.
# Needs a dev build (cmake --preset dev && cmake --build --preset dev).
#
#     fuzz/make_po_import_seeds.sh
#
# The dates the tools write are set to one, so that the seeds come out the same each time.
set -euo pipefail
cd "$(dirname "$0")/.."
out=fuzz/corpus/po_import
mivota=$(pwd)/build/dev/mivota
root=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 LANGUAGE=

cp examples/ENGLISH.TXT examples/GERMAN.TXT examples/FRENCH.TXT "$work/"
printf '%s\r\n' 'LANGID: "eng"' 'PROGNAME: "edit"' 'YESDEF: "Y"' '1+ "yn"' \
  '1: "Open the file now? %L%Y%R/%n"' '2: "Two lines, "' '2: "joined #23 ^G 100#25"' \
  '3: "Text"' '4+ "a"' '4+ "b"' '5: ""' >"$work/BASE.TXT"
printf '%s\r\n' '; Translated in part.' 'LANGID: "deu"' 'PROGNAME: "edit"' ';= YESDEF: "O"' \
  'YESDEF: "J"' ';= 1+ "YN"' '1+ "jn"' ';= 1: "Open the file? %L%Y%R/%n"' \
  '1: "Datei '"$(printf '\x94')"'ffnen? %L%Y%R/%n"' ';? 2: "Two lines, joined #23 ^G 100#25"' \
  ';! 3: "Old"' ';= 3: "Text"' '3: "Text (de)"' ';? 4+ "A"' ';= 4+ "B"' '4+ "x"' \
  ';~ ;= 9: "Gone"' ';~ 9: "Weg"' >"$work/PART.TXT"
cd "$work"
"$mivota" po export -r ENGLISH.TXT -o export_template.pot
"$mivota" po export -r ENGLISH.TXT GERMAN.TXT -o export_german.po
"$mivota" po export -r ENGLISH.TXT FRENCH.TXT -o export_french.po
"$mivota" po export -r BASE.TXT PART.TXT -o export_every_state.po
msginit --no-translator -l de_DE -i export_template.pot -o msginit_german.po 2>/dev/null
msgen msginit_german.po -o msgen_german.po
sed 's/Open the file now/Open the file/' BASE.TXT >OLD.TXT
"$mivota" po export -r OLD.TXT PART.TXT -o old.po
"$mivota" po export -r BASE.TXT -o base.pot
msgmerge --previous -q old.po base.pot -o msgmerge_previous.po
msgcat -w 30 export_every_state.po -o msgcat_width_30.po
cd "$root"
rm -rf "$out"
mkdir -p "$out"
for file in "$work"/export_* "$work"/msg*; do
  sed -E 's/^"(PO-Revision-Date|POT-Creation-Date): .*\\n"$/"\1: 2024-01-01 00:00+0000\\n"/' \
    "$file" >"$out/$(basename "$file")"
done
ls "$out"
