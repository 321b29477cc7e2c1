#!/usr/bin/env bash
# Writes the seeds of the po_read fuzz target: what gettext's tools (apt-get install gettext) make
# of a few small inputs written here, with contexts, plural forms, fuzzy and obsolete entries,
# previous fields, comments of every kind, escapes and long wrapped strings; then the same with
# CR LF line ends, a byte order mark, and no line end at the end.
#
#     fuzz/make_po_read_seeds.sh
#
# The dates the tools write are set to one, so that the seeds come out the same each time.
set -euo pipefail
cd "$(dirname "$0")/.."
out=fuzz/corpus/po_read
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 LANGUAGE=

cat >"$work/demo.pot" <<'EOF'
# Demo template.
#, fuzzy
msgid ""
msgstr ""
"Project-Id-Version: demo 1.0\n"
"Report-Msgid-Bugs-To: \n"
"POT-Creation-Date: 2024-01-01 00:00+0000\n"
"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\n"
"Last-Translator: FULL NAME <EMAIL@ADDRESS>\n"
"Language-Team: LANGUAGE <LL@li.org>\n"
"Language: \n"
"MIME-Version: 1.0\n"
"Content-Type: text/plain; charset=UTF-8\n"
"Content-Transfer-Encoding: 8bit\n"
"X-Mivota-LangId: EN\n"
"X-Mivota-ProgName: DEMO\n"

#. The greeting.
#: demo.src:3
msgctxt "1:"
msgid "Hello, world!"
msgstr ""

#: demo.src:4 demo.src:5
#, c-format
msgctxt "2:"
msgid "One file"
msgid_plural "%d files"
msgstr[0] ""
msgstr[1] ""

#: demo.src:7
msgctxt "3:"
msgid "A long text that goes on and on about nothing in particular until it has to wrap onto a second line and then a third one as well, with accents: é à ü ─ ░"
msgstr ""

msgctxt "4:"
msgid "Line one\nLine two\n\tindented \"quoted\" back\\slash\n"
msgstr ""

msgctxt "5+"
msgid "Y"
msgstr ""

msgctxt ""
msgid "Hello, world!"
msgstr ""

msgid "No context"
msgstr ""
EOF

cat >"$work/old.po" <<'EOF'
# French translations of the demo.
msgid ""
msgstr ""
"Project-Id-Version: demo 0.9\n"
"Language: fr\n"
"MIME-Version: 1.0\n"
"Content-Type: text/plain; charset=UTF-8\n"
"Content-Transfer-Encoding: 8bit\n"
"Plural-Forms: nplurals=2; plural=(n > 1);\n"
"X-Mivota-LangId: FR\n"

# mivota-lines: 2
msgctxt "1:"
msgid "Hello world!"
msgstr "Bonjour, le monde !"

msgctxt "2:"
msgid "One file"
msgid_plural "%d files"
msgstr[0] "Un fichier"
msgstr[1] "%d fichiers"

msgctxt "6:"
msgid "Gone away for good"
msgstr "Parti pour de bon"

msgctxt "7:"
msgid "Not in the template"
msgid_plural "Not in the templates"
msgstr[0] "Absent du modèle"
msgstr[1] "Absent des modèles"

msgid "No context"
msgstr "Sans contexte"
EOF

cat >"$work/other.po" <<'EOF'
msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

msgid "No context"
msgstr "Pas de contexte"

msgid "Escapes \a\b\f\v\r \x41\102 end"
msgstr ""
EOF

tools() {
  msginit --no-translator -l fr -i "$work/demo.pot" -o "$work/msginit_fr.po" 2>/dev/null
  msginit --no-translator -l pl -i "$work/demo.pot" -o "$work/msginit_pl.po" 2>/dev/null
  msginit --no-translator -l ja -i "$work/demo.pot" -o "$work/msginit_ja.po" 2>/dev/null
  msgmerge --previous -q "$work/old.po" "$work/demo.pot" -o "$work/msgmerge_previous.po"
  msgmerge -q --no-wrap "$work/old.po" "$work/demo.pot" -o "$work/msgmerge_no_wrap.po"
  msgattrib --set-obsolete --only-fuzzy "$work/msgmerge_previous.po" -o "$work/msgattrib_obsolete_previous.po"
  msgattrib --set-fuzzy "$work/old.po" -o "$work/msgattrib_fuzzy.po"
  msgattrib --only-obsolete "$work/msgmerge_previous.po" -o "$work/msgattrib_only_obsolete.po"
  msgcat --use-first "$work/old.po" "$work/other.po" -o "$work/msgcat_use_first.po" 2>/dev/null
  msgcat "$work/old.po" "$work/other.po" -o "$work/msgcat_conflict.po" 2>/dev/null
  msgcat -w 30 "$work/msgmerge_previous.po" -o "$work/msgcat_width_30.po"
  msgcat "$work/demo.pot" -o "$work/msgcat_template.pot"
}
tools
rm -rf "$out"
mkdir -p "$out"
for file in "$work"/msg*; do
  sed -E 's/^"(PO-Revision-Date|POT-Creation-Date): .*\\n"$/"\1: 2024-01-01 00:00+0000\\n"/' \
    "$file" >"$out/$(basename "$file")"
done
sed 's/$/\r/' "$out/msgmerge_previous.po" >"$out/crlf_msgmerge_previous.po"
{ printf '\xEF\xBB\xBF'; cat "$out/msginit_fr.po"; } >"$out/bom_msginit_fr.po"
printf '%s' "$(cat "$out/msgattrib_fuzzy.po")" >"$out/no_final_lf_msgattrib_fuzzy.po"
ls "$out"
