// A base and its translation in every state, and the PO file and template that po export writes
// of them, which the tests of the export and of the import share.
#pragma once

#include <string>

#include "tests/exchange/exchange_test_util.h"

namespace mivota::exchange {

// A base with keywords, key lines, a text over two lines with escapes, a string with an empty
// text and accents in code page 437.
inline const std::string kBase = Crlf(
    "; The base.\n"
    "LANGID: \"eng\"\n"
    "PROGNAME: \"edit\"\n"
    "YESDEF: \"Y\"\n"
    "ENTER: \"Enter\"\n"
    "\n"
    "; Question one.\n"
    "1+ \"yn\"\n"
    "1: \"Save? %L%Y%R/%n \"\n"
    "2: \"Two lines, \"\n"
    "2: \"joined #23 with ^G and 100#25\"\n"
    "3: \"Text\"\n"
    "4+ \"a\"\n"
    "4+ \"b\"\n"
    "5: \"\"\n"
    "6: \"Accents: \x84\x8E and a tab\t.\"\n");

// Its translation: a keyword under review (its memory is an older base text) and one an
// untranslated copy, translated key lines and texts, a text under review, an untranslated text
// without lines and a key line with a copy, string 6 missing, an obsolete string and one that
// the base lacks.
inline const std::string kTranslation = Crlf(
    "; Die deutschen Texte.\n"
    "LANGID: \"deu\"\n"
    ";= PROGNAME: \"EDIT\"\n"
    "PROGNAME: \"edit\"\n"
    ";= YESDEF: \"O\"\n"
    "YESDEF: \"J\"\n"
    ";? ENTER: \"Enter\"\n"
    "ENTER: \"Enter\"\n"
    "; Frage eins.\n"
    ";= 1+ \"YN\"\n"
    "1+ \"jn\"\n"
    ";= 1: \"Save? %L%Y%R/%n \"\n"
    "1: \"Speichern? %L%Y%R/%n \"\n"
    ";= 2: \"Two lines, joined #23 with ^G and 100#25\"\n"
    ";! 2: \"Two lines.\"\n"
    "2: \"Zwei Zeilen, \"\n"
    "2: \"verbunden\"\n"
    ";? 3: \"Text\"\n"
    ";= 4+ \"A\"\n"
    "4+ \"x\"\n"
    ";? 4+ \"B\"\n"
    "4+ \"b\"\n"
    "5: \"\"\n"
    ";~ ;= 9: \"Gone\"\n"
    ";~ 9: \"Weg\"\n"
    "8: \"Nur hier\"\n");

// What po export writes of kTranslation against kBase.
inline const char* const kTranslationPo = R"(# Die deutschen Texte.
msgid ""
msgstr ""
"Project-Id-Version: EDIT\n"
"PO-Revision-Date: 2026-12-22 12:00+0000\n"
"Last-Translator: \n"
"Language-Team: \n"
"Language: de\n"
"MIME-Version: 1.0\n"
"Content-Type: text/plain; charset=UTF-8\n"
"Content-Transfer-Encoding: 8bit\n"
"X-Mivota-LangId: deu\n"
"X-Mivota-ProgName: edit\n"
"X-Mivota-Empty-Parts: 5:=1\n"

#: BASE.TXT:4
#, fuzzy
#| msgid "O"
msgctxt "YESDEF:"
msgid "Y"
msgstr "J"

#: BASE.TXT:5
msgctxt "ENTER:"
msgid "Enter"
msgstr ""

# Frage eins.
#. Question one.
#: BASE.TXT:8
msgctxt "1+"
msgid "YN"
msgstr "JN"

# mivota-lines: 1
#: BASE.TXT:9
msgctxt "1:"
msgid "Save? %L%Y%R/%n "
msgstr "Speichern? %L%Y%R/%n "

# mivota-lines: 2
#: BASE.TXT:10
#, fuzzy
#| msgid "Two lines."
msgctxt "2:"
msgid "Two lines, joined #23 with ^G and 100#25"
msgstr "Zwei Zeilen, verbunden"

# mivota-lines: 0
#: BASE.TXT:12
msgctxt "3:"
msgid "Text"
msgstr ""

#: BASE.TXT:13
msgctxt "4+"
msgid "A"
msgstr "X"

#: BASE.TXT:14
msgctxt "4+2"
msgid "B"
msgstr ""

# mivota-lines: 0
#: BASE.TXT:16
msgctxt "6:"
msgid "Accents: äÄ and a tab\t."
msgstr ""

# mivota-lines: 1
#~ msgctxt "9:"
#~ msgid "Gone"
#~ msgstr "Weg"

# mivota-lines: 1
#~ msgctxt "8:"
#~ msgid "Nur hier"
#~ msgstr "Nur hier"
)";

// What po export writes of kBase alone: its template.
inline const char* const kTemplate = R"(#, fuzzy
msgid ""
msgstr ""
"Project-Id-Version: EDIT\n"
"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\n"
"Last-Translator: FULL NAME <EMAIL@ADDRESS>\n"
"Language-Team: LANGUAGE <LL@li.org>\n"
"MIME-Version: 1.0\n"
"Content-Type: text/plain; charset=UTF-8\n"
"Content-Transfer-Encoding: 8bit\n"
"X-Mivota-ProgName: edit\n"
"X-Mivota-Empty-Parts: 5:?1\n"

#: BASE.TXT:4
msgctxt "YESDEF:"
msgid "Y"
msgstr ""

#: BASE.TXT:5
msgctxt "ENTER:"
msgid "Enter"
msgstr ""

#. Question one.
#: BASE.TXT:8
msgctxt "1+"
msgid "YN"
msgstr ""

# mivota-lines: 1
#: BASE.TXT:9
msgctxt "1:"
msgid "Save? %L%Y%R/%n "
msgstr ""

# mivota-lines: 2
#: BASE.TXT:10
msgctxt "2:"
msgid "Two lines, joined #23 with ^G and 100#25"
msgstr ""

# mivota-lines: 1
#: BASE.TXT:12
msgctxt "3:"
msgid "Text"
msgstr ""

#: BASE.TXT:13
msgctxt "4+"
msgid "A"
msgstr ""

#: BASE.TXT:14
msgctxt "4+2"
msgid "B"
msgstr ""

# mivota-lines: 1
#: BASE.TXT:16
msgctxt "6:"
msgid "Accents: äÄ and a tab\t."
msgstr ""
)";

}  // namespace mivota::exchange
