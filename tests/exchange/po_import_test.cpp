// The import of PO files: the exact source for each state and layout of entries, with and without
// the base, and every fault that leaves the source unwritten.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/exchange/exchange_test_util.h"
#include "tests/exchange/sample_translation.h"
#include "tests/support/run.h"

namespace mivota::exchange {
namespace {

// The parts of the translation, from the second keyword on, that are the same with and without
// the base.
const std::string kTranslatedParts = Crlf(
    ";= YESDEF: \"Y\"\n"
    ";! YESDEF: \"O\"\n"
    "YESDEF: \"J\"\n"
    ";? ENTER: \"Enter\"\n"
    "ENTER: \"Enter\"\n"
    "\n"
    "; Frage eins.\n"
    ";= 1+ \"YN\"\n"
    "1+ \"JN\"\n"
    ";= 1: \"Save? %L%Y%R/%n \"\n"
    "1: \"Speichern? %L%Y%R/%n \"\n"
    ";= 2: \"Two lines, joined #23 with ^G and 100#25\"\n"
    ";! 2: \"Two lines.\"\n"
    "2: \"Zwei Zeilen, verbunden\"\n"
    "2: \"\"\n"
    ";? 3: \"Text\"\n"
    ";= 4+ \"A\"\n"
    "4+ \"X\"\n"
    ";? 4+ \"B\"\n"
    "4+ \"B\"\n"
    ";? 6: \"Accents: \x84\x8E and a tab\t.\"\n");

// String 9 stands before string 8, so an import that sorted the obsolete parts by number would
// fail both translation cases. The blank line at the start is part of the expected bytes: it parts
// these lines from the live ones above, which end with string 5.
const std::string kObsoleteParts = Crlf(
    "\n"
    ";~ ;= 9: \"Gone\"\n"
    ";~ 9: \"Weg\"\n"
    ";~ ;= 8: \"Nur hier\"\n"
    ";~ 8: \"Nur hier\"\n");

// Here a part marked ";?" is followed by a live line that repeats the base text, so the source
// compiles although nothing is translated yet. PROGNAME is the exception: it has a ";=" memory in
// capitals, while its live line keeps "edit" as the base writes it. The second, empty line of
// string 2 must stay, since a language file counts its text lines.
const std::string kTemplateSource = Crlf(
    "LANGID: \"deu\"\n"
    ";= PROGNAME: \"EDIT\"\n"
    "PROGNAME: \"edit\"\n"
    ";? YESDEF: \"Y\"\n"
    "YESDEF: \"Y\"\n"
    ";? ENTER: \"Enter\"\n"
    "ENTER: \"Enter\"\n"
    "\n"
    ";? 1+ \"YN\"\n"
    "1+ \"YN\"\n"
    ";? 1: \"Save? %L%Y%R/%n \"\n"
    "1: \"Save? %L%Y%R/%n \"\n"
    ";? 2: \"Two lines, joined #23 with ^G and 100#25\"\n"
    "2: \"Two lines, joined #23 with ^G and 100#25\"\n"
    "2: \"\"\n"
    ";? 3: \"Text\"\n"
    "3: \"Text\"\n"
    ";? 4+ \"A\"\n"
    "4+ \"A\"\n"
    ";? 4+ \"B\"\n"
    "4+ \"B\"\n"
    ";? 6: \"Accents: \x84\x8E and a tab\t.\"\n"
    "6: \"Accents: \x84\x8E and a tab\t.\"\n"
    ";? 5: \"\"\n"
    "5: \"\"\n");

// Entries as a PO file may hold them: out of order, a key line missing between two others, an
// obsolete keyword and an obsolete entry beside a live one of its part, fuzzy without a previous
// msgid, more lines than the text needs and none given, a text too long for one line and for
// the 255 bytes of a string.
const std::string kLayoutPo = R"(# Kopf.
msgid ""
msgstr ""
"Content-Type: text/plain; charset=utf-8\n"
"X-Mivota-LangId: fra\n"

#~ msgctxt "NODEF:"
#~ msgid "N"
#~ msgstr "N"

msgctxt "7+3"
msgid "C"
msgstr "z"

# Ein Kommentar mit	Tab
# mivota-lines: 3
# mivota-lines: 4
msgctxt "7:"
msgid "Seven"
msgstr "Sept"

msgctxt "7+"
msgid "A"
msgstr "x"

#, fuzzy
msgctxt "8:"
msgid "Eight"
msgstr "Huit"

msgctxt "9:"
msgid "Nine"
msgstr ""

# mivota-lines: 0
msgctxt "10+"
msgid "K"
msgstr ""

#~ msgctxt "8:"
#~ msgid "Old eight"
#~ msgstr "Vieux huit"

#~ msgctxt "11+2"
#~ msgid "Q"
#~ msgstr "R"

msgctxt "12:"
msgid "Long"
msgstr ")" + Repeat("abcdefghi ", 30) +
                              R"("

# mivota-lines: 0
msgctxt "13:"
msgid "Thirteen"
msgstr "Treize"
)";

const std::string kLayoutSource = Crlf(
    "; Kopf.\n"
    "LANGID: \"fra\"\n"
    ";= NODEF: \"N\"\n"
    "NODEF: \"N\"\n"
    "\n"
    ";= 7+ \"A\"\n"
    "7+ \"X\"\n"
    "; Ein Kommentar mit\tTab\n"
    "; mivota-lines: 3\n"
    ";= 7: \"Seven\"\n"
    "7: \"Sept\"\n"
    "7: \"\"\n"
    "7: \"\"\n"
    "7: \"\"\n"
    ";= 7+ \"\"\n"
    "7+ \"\"\n"
    ";= 7+ \"C\"\n"
    "7+ \"Z\"\n"
    ";= 8: \"Eight\"\n"
    ";! 8: \"Eight\"\n"
    "8: \"Huit\"\n"
    ";? 9: \"Nine\"\n"
    "9: \"Nine\"\n"
    ";? 10+ \"K\"\n"
    ";= 12: \"Long\"\n"
    "12: \"" +
    Repeat("abcdefghi ", 24) +
    "abcdefghi\"\n"
    "12: \" " +
    Repeat("abcdefghi ", 5) +
    "\"\n"
    ";= 13: \"Thirteen\"\n"
    "13: \"Treize\"\n"
    "\n"
    ";~ ;= 11+ \"\"\n"
    ";~ 11+ \"\"\n"
    ";~ ;= 11+ \"Q\"\n"
    ";~ 11+ \"R\"\n");

// Source and findings are both compared whole, so an additional warning fails a case just as a
// wrong byte does. The first two cases import the same PO text without and with the base, and
// their expected sources differ in one line, the ";=" memory of PROGNAME.
TEST(PoImport, WritesEachStateAsTheMarksOfTheWorkflow) {
  struct Case {
    const char* name;
    std::string po;
    // The base source comes first, then the language that stands in for --langid; {} gives
    // neither, and the PO header must then name the language.
    ImportOptions options;
    std::string source;
    // In the form that Described writes, in the order in which the import reports them; "" means
    // no finding at all.
    std::string findings;
  };
  const Case cases[] = {
      // The empty text of string 5, which has no entry, as the header lists it.
      {"a translation",
       kTranslationPo,
       {},
       Crlf("; Die deutschen Texte.\n; PO header: PO-Revision-Date: 2026-12-22 12:00+0000\n"
            "LANGID: \"deu\"\nPROGNAME: \"edit\"\n") +
           kTranslatedParts + Crlf(";= 5: \"\"\n5: \"\"\n") + kObsoleteParts,
       ""},
      // The program name gets its memory.
      {"a translation with its base",
       kTranslationPo,
       {kBase, std::nullopt},
       Crlf("; Die deutschen Texte.\n; PO header: PO-Revision-Date: 2026-12-22 12:00+0000\n"
            "LANGID: \"deu\"\n;= PROGNAME: \"EDIT\"\n"
            "PROGNAME: \"edit\"\n") +
           kTranslatedParts + Crlf(";= 5: \"\"\n5: \"\"\n") + kObsoleteParts,
       ""},
      {"a template", kTemplate, {kBase, "deu"}, kTemplateSource, ""},
      {"entries in any order",
       kLayoutPo,
       {},
       kLayoutSource,
       "po:26:1: warning: entry \"8:\": no comment 'mivota-lines: N' gives its number of "
       "text lines: it takes as many as it needs, and the language file may count other text "
       "lines than before\n"
       "po:31:1: warning: entry \"9:\": no comment 'mivota-lines: N' gives its number of "
       "text lines: it takes as many as it needs, and the language file may count other text "
       "lines than before\n"
       "po:40:1: warning: entry \"8:\": no comment 'mivota-lines: N' gives its number of "
       "text lines: it takes as many as it needs, and the language file may count other text "
       "lines than before\n"
       "po:40:4: warning: entry \"8:\": an obsolete entry of a part that the entry of line 26 "
       "has too is left out\n"
       "po:48:1: warning: entry \"12:\": no comment 'mivota-lines: N' gives its number of "
       "text lines: it takes as many as it needs, and the language file may count other text "
       "lines than before\n"
       "po:50:1: warning: entry \"12:\": string 12 stores 300 bytes, its key texts included, and "
       "mivotac keeps the first 255\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Finding> findings;
    // This call also fills `findings`, so it has to come before the comparison below. Handing over
    // the vector keeps ImportText from demanding that there be no findings, which the layout case
    // could not meet.
    EXPECT_BYTES(ImportText(c.po, c.options, &findings), c.source);
    EXPECT_EQ(Described(findings), c.findings);
  }
}

// A translation of a template compiles to the base's texts under its own language.
TEST(PoImport, ATemplateGivesTheBaseUnderTheNewLanguage) {
  std::string renamed = kBase;
  // The search includes the quotes, so it finds the quoted value and not the letters inside a
  // longer text; the 5 counts both quotes. If the base held no "eng", find would give npos and
  // replace would throw std::out_of_range.
  renamed.replace(renamed.find("\"eng\""), 5, "\"deu\"");
  // The template source used here is the constant, not the result of an import; the "a template"
  // case above ties the two together. The images can agree because the marks are comments to the
  // compiler and each untranslated part repeats its base text on a live line. A lost empty text
  // line or key line would show up here as differing bytes.
  EXPECT_BYTES(Compiled(kTemplateSource), Compiled(renamed));
}

// With its base, a PO file made for an older base comes in step: the changed text is under
// review, the new string untranslated, the string that went obsolete.
TEST(PoImport, TheBaseBringsAnOlderTranslationInStep) {
  // Against the base below, string 1 has another text, string 2 the same, string 3 is gone and
  // string 4 is new. Each entry gives its number of lines, because the import below is called
  // without a vector for findings and so fails on any warning.
  const std::string po = R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"X-Mivota-LangId: deu\n"
"X-Mivota-ProgName: edit\n"

# mivota-lines: 1
msgctxt "1:"
msgid "Old text"
msgstr "Alter Text"

# mivota-lines: 1
msgctxt "2:"
msgid "Same"
msgstr "Gleich"

# mivota-lines: 1
msgctxt "3:"
msgid "Gone"
msgstr "Weg"
)";
  const std::string base =
      Crlf("LANGID: \"eng\"\nPROGNAME: \"edit\"\n1: \"New text\"\n2: \"Same\"\n4: \"New\"\n");
  // String 1 keeps its old translation on the live line, with the new base text as ";=" and the
  // text it was made from as ";!". String 4 gets its ";?" mark alone, without a live line. String
  // 3 moves behind the live parts with its translation kept, so the number order 1, 2, 3 of the PO
  // file does not carry over.
  EXPECT_BYTES(ImportText(po, {base, std::nullopt}), Crlf("LANGID: \"deu\"\n"
                                                          ";= PROGNAME: \"EDIT\"\n"
                                                          "PROGNAME: \"edit\"\n"
                                                          "\n"
                                                          ";= 1: \"New text\"\n"
                                                          ";! 1: \"Old text\"\n"
                                                          "1: \"Alter Text\"\n"
                                                          ";= 2: \"Same\"\n"
                                                          "2: \"Gleich\"\n"
                                                          ";? 4: \"New\"\n"
                                                          ";~ ;= 3: \"Gone\"\n"
                                                          ";~ 3: \"Weg\"\n"));
}

// Each fault is named with its entry and line, all of them at once, and nothing is written.
TEST(PoImport, RefusesWhatNoLanguageSourceCanHold) {
  const std::string header =
      "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\"X-Mivota-LangId: fr\\n\"\n\n";
  struct Case {
    std::string entries;  // after the header, from line 6 on
    // The complete list: an entry with two faults, or a warning beside the error, would have to be
    // written here too.
    std::string findings;
  };
  const auto entry = [](const std::string& context, const std::string& msgid,
                        const std::string& msgstr) {
    return "msgctxt \"" + context + "\"\nmsgid \"" + msgid + "\"\nmsgstr \"" + msgstr + "\"\n";
  };
  // The end of the message that all malformed tags share, with the line end of its finding. The
  // cases refuse a number outside 1 to 500, a leading zero, the suffixes +1 and +256, a missing
  // colon and a keyword in small letters. The first key line is named "12+", so "12+1" is not
  // another name for it.
  const std::string no_tag =
      "msgctxt is no tag: \"N:\" for a text, \"N+\", \"N+2\", ... for key lines (N from 1 to "
      "500), or a keyword such as \"YESDEF:\"\n";
  // The limits count bytes after the escapes are resolved: ninety "#23" are a key text of 90
  // bytes, but 270 characters when written, and a key text cannot be spread over several lines as
  // a text can. The number of text lines is a sum over the file: 40,000 passes for string 7, and
  // string 8 brings it to 80,000, above 65,535, so the fault is named at the second entry. In "Nr
  // # 1 und #2" the first foreign escape alone is reported.
  const Case cases[] = {
      {"msgctxt \"1:\"\nmsgid \"One\"\nmsgid_plural \"Ones\"\nmsgstr[0] \"Un\"\n",
       "po:7:1: error: entry \"1:\": a plural entry (msgid_plural): a language source has no "
       "plural forms\n"},
      {"msgid \"No context\"\nmsgstr \"Sans\"\n",
       "po:6:1: error: entry msgid \"No context\": no msgctxt: each entry is named by the tag of "
       "its part, such as \"12:\"\n"},
      {entry("12", "a", "b"), "po:6:1: error: entry \"12\": " + no_tag},
      {entry("0:", "a", "b"), "po:6:1: error: entry \"0:\": " + no_tag},
      {entry("501:", "a", "b"), "po:6:1: error: entry \"501:\": " + no_tag},
      {entry("012:", "a", "b"), "po:6:1: error: entry \"012:\": " + no_tag},
      {entry("12+1", "a", "b"), "po:6:1: error: entry \"12+1\": " + no_tag},
      {entry("12+256", "a", "b"), "po:6:1: error: entry \"12+256\": " + no_tag},
      {entry("yesdef:", "a", "b"), "po:6:1: error: entry \"yesdef:\": " + no_tag},
      {entry("BRACKRIGHT:", "a", "b"), "po:6:1: error: entry \"BRACKRIGHT:\": " + no_tag},
      {entry("LANGID:", "eng", "fra"),
       "po:6:1: error: entry \"LANGID:\": LANGID: travels in the header, as X-Mivota-LangId\n"},
      {entry("PROGNAME:", "edit", "edit"),
       "po:6:1: error: entry \"PROGNAME:\": PROGNAME: travels in the header, as "
       "X-Mivota-ProgName\n"},
      {entry("3:", "€uro", ""),
       "po:7:1: error: entry \"3:\": msgid: '€' (U+20AC) has no code page 437 byte\n"},
      {entry("3:", "Euro", "\xE2\x82\xAC"),
       "po:8:1: error: entry \"3:\": msgstr: '€' (U+20AC) has no code page 437 byte\n"},
      {"# a comment with ☺\n" + entry("4:", "x", "y"),
       "po:6:1: error: entry \"4:\": a comment: '☺' (U+263A) has no code page 437 byte\n"},
      {"#, fuzzy\n#| msgid \"☺\"\n" + entry("4:", "x", "y"),
       "po:6:1: error: entry \"4:\": #| msgid: '☺' (U+263A) has no code page 437 byte\n"},
      {entry("9:", "x", "\xC3("),
       "po:8:1: error: entry \"9:\": msgstr: invalid UTF-8: the byte 0xC3\n"},
      {entry("5:", "100#25", "100%"),
       "po:8:1: error: entry \"5:\": msgstr: '%' ends the text: a placeholder needs its "
       "identifier (#25 is a percent sign)\n"},
      {entry("6+", "A", "%x and %E"),
       "po:8:1: error: entry \"6+\": msgstr: unknown placeholder '%x': the placeholders are %E, "
       "%L, %N, %R, %S, %Y (#25 is a percent sign)\n"},
      {entry("YESDEF:", "Y", "Ja"),
       "po:8:1: error: entry \"YESDEF:\": msgstr: 'Ja' is 2 bytes, and YesDef takes exactly "
       "one\n"},
      // A "#" or "^" typed for the character itself begins an escape that the msgid does not
      // hold, which would give another byte or none.
      {entry("3:", "No. 1 and 2", "Nr # 1 und #2"),
       "po:8:1: error: entry \"3:\": msgstr: '# 1' is an escape that the msgid does not hold: '#' "
       "and '^' begin escapes, so write #23 for a '#' itself and #5E for a '^' (as #25 for a "
       "percent sign)\n"},
      {entry("3+", "X", "x^2"),
       "po:8:1: error: entry \"3+\": msgstr: '^2' is an escape that the msgid does not hold: '#' "
       "and '^' begin escapes, so write #23 for a '#' itself and #5E for a '^' (as #25 for a "
       "percent sign)\n"},
      {entry("NODEF:", "N", "#"),
       "po:8:1: error: entry \"NODEF:\": msgstr: '#' is an escape that the msgid does not hold: "
       "'#' and '^' begin escapes, so write #23 for a '#' itself and #5E for a '^' (as #25 for a "
       "percent sign)\n"},
      {entry("NODEF:", "No", ""),
       "po:7:1: error: entry \"NODEF:\": msgid: 'No' is 2 bytes, and NoDef takes exactly one\n"},
      {entry("ENTER:", "Enter", "Eingabetaste"),
       "po:8:1: error: entry \"ENTER:\": msgstr: 'Eingabetaste' is 12 bytes, and Enter keeps "
       "10\n"},
      {entry("STOPDEF:", "S", "^M"),
       "po:8:1: error: entry \"STOPDEF:\": msgstr: '\\x0D' holds a CR, LF or 0x1A, which a "
       "keyword line cannot hold (its value knows no escapes)\n"},
      {entry("10+", "K", Repeat("#23", 90)),
       "po:8:1: error: entry \"10+\": msgstr: the key text of 90 bytes does not fit the one key "
       "line that holds it\n"},
      {entry("7:", "a", "b") + "\n" + entry("7:", "b", "c"),
       "po:10:1: error: entry \"7:\": a second entry of this part, whose first is in line 6\n"},
      {"# mivota-lines: 70000\n" + entry("7:", "a", "b"),
       "po:9:1: error: entry \"7:\": more than 65,535 text lines in all, more than a language "
       "file counts (see its mivota-lines comment)\n"},
      {"# mivota-lines: 999999999\n" + entry("7:", "a", "b"),
       "po:9:1: error: entry \"7:\": more than 65,535 text lines in all, more than a language "
       "file counts (see its mivota-lines comment)\n"},
      {"# mivota-lines: 40000\n" + entry("7:", "a", "b") + "\n# mivota-lines: 40000\n" +
           entry("8:", "a", ""),
       "po:14:1: error: entry \"8:\": more than 65,535 text lines in all, more than a language "
       "file counts (see its mivota-lines comment)\n"},
      {"msgctxt \"7:\"\nmsgid \"a\nmsgstr \"b\"\n", "po:7:7: error: unterminated string\n"},
      // Every fault, in the order of the entries.
      {entry("YESDEF:", "Y", "Ja") + "\n" + entry("x", "a", "b"),
       "po:8:1: error: entry \"YESDEF:\": msgstr: 'Ja' is 2 bytes, and YesDef takes exactly "
       "one\n"
       "po:10:1: error: entry \"x\": " +
           no_tag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    std::vector<Finding> findings;
    // ImportText gives "" for a refused import, so this compares the refusal; the helper itself
    // checks that a refusal and an error among the findings go together.
    EXPECT_EQ(ImportText(header + c.entries, {}, &findings), "");
    EXPECT_EQ(Described(findings), c.findings);
  }
}

// A comment "mivota-lines" that gives no number is a warning, and stays a comment.
TEST(PoImport, WarnsOfAGarbledNumberOfLines) {
  std::vector<Finding> findings;
  const std::string source = ImportText(
      "msgid \"\"\nmsgstr \"\"\n\"X-Mivota-LangId: deu\\n\"\n\n"
      "# mivota-lines: two\nmsgctxt \"1:\"\nmsgid \"One\"\nmsgstr \"Eins\"\n",
      {}, &findings);
  EXPECT_EQ(
      Described(findings),
      "po:5:1: warning: entry \"1:\": the comment 'mivota-lines: two' gives no number of text "
      "lines ('mivota-lines: 2'), and is kept as a comment\n");
  // A warning does not stop the import: the source is made, with the garbled comment above the
  // marks of its string and the text on the one line it needs.
  EXPECT_BYTES(source,
               Crlf("LANGID: \"deu\"\n\n; mivota-lines: two\n;= 1: \"One\"\n1: \"Eins\"\n"));
}

// A line break of a PO editor ("\n") is the program's: CR LF, unless its base texts (the msgids)
// break lines with lone LFs only; a CR LF, lone CR or escape stays what it is.
TEST(PoImport, TakesALineBreakAsTheProgramBreaksLines) {
  struct Case {
    std::string entries;  // PO strings of msgid and msgstr, one entry each
    std::string lines;    // the live lines of the source made
  };
  // The line break at the start ends the header or the entry before, so that entries can simply be
  // put one after another.
  const auto entry = [](const std::string& context, const std::string& msgid,
                        const std::string& msgstr) {
    return "\nmsgctxt \"" + context + "\"\nmsgid \"" + msgid + "\"\nmsgstr \"" + msgstr + "\"\n";
  };
  // "\\n" here is the PO escape, which reads as an LF, while "^J" is an escape of the language
  // source and passes through as text. The choice is made for the whole file: with "a^Jb" as the
  // only break in the msgids, string 2 gets "z^J" although its own msgid has no break. Once
  // another msgid holds "\\n", both strings get ^M^J. Without any break in the msgids it is CR LF,
  // and "\\r\\n" stays one break instead of gaining a second CR.
  const Case cases[] = {
      {entry("1:", "One\\ntwo", "Eins\\nzwei"), "1: \"Eins^M^Jzwei\"\r\n"},
      {entry("1:", "One", "Eins\\n"), "1: \"Eins^M^J\"\r\n"},
      {entry("1:", "One^M^Jtwo", "Eins\\r\\nzwei^M^J"), "1: \"Eins^M^Jzwei^M^J\"\r\n"},
      {entry("1:", "One", "Eins\\rzwei^Jdrei"), "1: \"Eins^Mzwei^Jdrei\"\r\n"},
      {entry("1:", "a^Jb", "x\\ny") + entry("2:", "c", "z\\n"), "1: \"x^Jy\"\r\n2: \"z^J\"\r\n"},
      {entry("1:", "a^Jb", "x\\ny") + entry("2:", "c\\nd", "z\\n"),
       "1: \"x^M^Jy\"\r\n2: \"z^M^J\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    // No vector is given, so these imports must be free of findings. The entries have no
    // mivota-lines comment and still no warning is expected, unlike in the layout case, where
    // other entries do give their number.
    const std::string source =
        ImportText("msgid \"\"\nmsgstr \"\"\n\"X-Mivota-LangId: deu\\n\"\n" + c.entries, {});
    std::string lines;
    // Walks the source line by line, each taken with its CR LF. Even a blank line is therefore two
    // characters long, and the look at line[0] below is valid.
    for (std::size_t at = 0, end; (end = source.find("\r\n", at)) != std::string::npos;
         at = end + 2) {
      const std::string line = source.substr(at, end + 2 - at);
      // A live line of a string begins with its number, which has no leading zero. Marks, comments
      // and obsolete lines begin with ";" and keywords with a letter, so they drop out.
      if (line[0] >= '1' && line[0] <= '9') lines += line;
    }
    EXPECT_BYTES(lines, c.lines);
  }
}

// The language given as an option wins over X-Mivota-LangId, and that over Language, which is
// turned into a three-letter code: "fr" gives "fra". Where the two header fields name different
// languages there is a warning, but "deu" beside "DEU" counts as the same. Escapes in the X-
// fields are resolved before the lengths are checked, so "#20de" is the three bytes " de" and
// fits.
TEST(PoImport, TakesTheLanguageAndProgramNameFromTheHeader) {
  struct Case {
    // Separated by LF, without one at the end; the loop below makes a quoted PO line of each, so a
    // quote or backslash in a field would need its PO escape.
    std::string fields;  // of the header
    // The value of --langid, none when nullopt. An empty string is something else: a language that
    // was given and is refused as empty.
    std::optional<std::string> langid;
    std::string source;  // its first lines, or the findings
    // Compared only when the import succeeds; the default lets the cases without warnings leave it
    // out.
    std::string warnings = "";
  };
  const std::string entries = "\nmsgctxt \"1:\"\nmsgid \"a\"\nmsgstr \"b\"\n";
  const Case cases[] = {
      {"X-Mivota-LangId: deu\nX-Mivota-ProgName: edit", std::nullopt,
       "LANGID: \"deu\"\r\nPROGNAME: \"edit\"\r\n"},
      {"Content-Type: text/plain; charset=utf8\nX-Mivota-LangId: #20de\nLanguage: fr", std::nullopt,
       "LANGID: \" de\"\r\n",
       "po:2:1: warning: the header: Language 'fr' (fra) is not the language of X-Mivota-LangId "
       "' de', which the source takes\n"},
      {"X-Mivota-LangId: de\nLanguage: de", std::nullopt, "LANGID: \"de\"\r\n"},
      {"X-Mivota-LangId: \xC3\x84\nX-Mivota-ProgName: ^Ix%e", std::nullopt,
       "LANGID: \"\x8E\"\r\nPROGNAME: \"\tx%e\"\r\n"},
      {"X-Mivota-LangId: deu", "fr", "LANGID: \"fr\"\r\n"},
      {"X-Mivota-LangId: deu\nX-Mivota-ProgName: edit\nX-Mivota-ProgName-State: untranslated",
       std::nullopt, "LANGID: \"deu\"\r\n;? PROGNAME: \"EDIT\"\r\nPROGNAME: \"edit\"\r\n"},
      {"Language: de", "deu", "LANGID: \"deu\"\r\n"},
      // Without X-Mivota-LangId (msginit writes none), the ISO 639 code of Language.
      {"Language: fr", std::nullopt, "LANGID: \"fra\"\r\n"},
      {"Language: DE", std::nullopt, "LANGID: \"deu\"\r\n"},
      {"Language: fra", std::nullopt, "LANGID: \"fra\"\r\n"},
      {"Language: fr_CA\nX-Mivota-ProgName: edit", std::nullopt,
       "LANGID: \"fra\"\r\nPROGNAME: \"edit\"\r\n",
       "po:2:1: warning: the header: Language 'fr_CA' is taken as the language 'fra': LANGID: has "
       "no room for '_CA', and the output name is EDIT.FRA\n"},
      {"Language: sr@latin", std::nullopt, "LANGID: \"srp\"\r\n",
       "po:2:1: warning: the header: Language 'sr@latin' is taken as the language 'srp': LANGID: "
       "has no room for '@latin', and the output name is .SRP\n"},
      {"Language: de\nX-Mivota-LangId: fra", std::nullopt, "LANGID: \"fra\"\r\n",
       "po:2:1: warning: the header: Language 'de' (deu) is not the language of X-Mivota-LangId "
       "'fra', which the source takes\n"},
      {"Language: deu\nX-Mivota-LangId: DEU", std::nullopt, "LANGID: \"DEU\"\r\n"},
      {"Content-Type: text/plain; charset=ISO-8859-1\nX-Mivota-LangId: de", std::nullopt,
       "po:2:1: error: the header: the charset is ISO-8859-1, and only UTF-8 is read (msgconv "
       "--to-code=UTF-8 converts the file)\n"},
      {"Language: xx", std::nullopt,
       "po:2:1: error: the header: no X-Mivota-LangId names the language, and Language 'xx' has "
       "no ISO 639 code: give it with --langid\n"},
      {"Language: deutsch", std::nullopt,
       "po:2:1: error: the header: no X-Mivota-LangId names the language, and Language "
       "'deutsch' has no ISO 639 code: give it with --langid\n"},
      {"Language: ", std::nullopt,
       "po:2:1: error: the header: no X-Mivota-LangId or Language names the language: give it "
       "with --langid\n"},
      {"X-Mivota-LangId: ", std::nullopt,
       "po:2:1: error: the header: X-Mivota-LangId is empty: give the language with --langid\n"},
      {"X-Mivota-LangId: deutsch", std::nullopt,
       "po:2:1: error: the header: X-Mivota-LangId 'deutsch' is longer than the 3 bytes that "
       "LANGID: keeps\n"},
      {"X-Mivota-LangId: d^Me", std::nullopt,
       "po:2:1: error: the header: X-Mivota-LangId holds a CR, LF or 0x1A, which a keyword line "
       "cannot hold\n"},
      {"X-Mivota-LangId: d€", std::nullopt,
       "po:2:1: error: the header: X-Mivota-LangId: '€' (U+20AC) has no code page 437 byte\n"},
      {"X-Mivota-LangId: de\nX-Mivota-ProgName: a long program", std::nullopt,
       "po:2:1: error: the header: X-Mivota-ProgName 'a long program' is longer than the 8 "
       "bytes that PROGNAME: keeps\n"},
      {"X-Mivota-LangId: de", "deutsch",
       "options:0:0: error: --langid: 'deutsch' is longer than the 3 bytes that LANGID: keeps, "
       "or holds a CR, LF or 0x1A\n"},
      {"X-Mivota-LangId: de", "", "options:0:0: error: --langid: the language is empty\n"},
      {"X-Mivota-LangId: de", "€",
       "options:0:0: error: --langid: '€' (U+20AC) has no code page 437 byte\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    std::string fields;
    // The last field has no LF after it: find gives npos, min makes that the size, and start then
    // lies past the end. For "Language: fr", 12 characters long, end is 12 and start becomes 13,
    // which ends the loop. The "\\n" stays in the PO string as its escape, while the real line
    // break ends the line of the file.
    for (std::size_t start = 0; start <= c.fields.size();) {
      const std::size_t end = std::min(c.fields.find('\n', start), c.fields.size());
      fields += "\"" + c.fields.substr(start, end - start) + "\\n\"\n";
      start = end + 1;
    }
    std::vector<Finding> findings;
    const std::string source = ImportText("msgid \"\"\nmsgstr \"\"\n" + fields + entries,
                                          {std::nullopt, c.langid}, &findings);
    // The findings decide how `source` of the case is read: as the expected findings if one is an
    // error, otherwise as the first lines of the source. A case that unexpectedly fails therefore
    // shows its findings against the expected source.
    if (HasError(findings)) {
      EXPECT_EQ(Described(findings), c.source);
    } else {
      EXPECT_EQ(Described(findings), c.warnings);
      // Compares just as many bytes as the case gives, so the lines of string 1 that follow are
      // not checked here.
      EXPECT_BYTES(source.substr(0, c.source.size()), c.source);
    }
  }
  // A file without a header needs the language.
  std::vector<Finding> findings;
  // The entry alone, with no msgid "" before it. There is no header line to point at, so the
  // finding has the position 0:0 instead of the 2:1 of the cases above.
  EXPECT_EQ(ImportText(entries, {}, &findings), "");
  EXPECT_EQ(Described(findings),
            "po:0:0: error: the header: no X-Mivota-LangId or Language names the language: give it "
            "with --langid\n");
  // With the language as an option the same text imports without a finding, and the source has no
  // PROGNAME line, since nothing names the program.
  EXPECT_BYTES(ImportText(entries, {std::nullopt, "deu"}),
               Crlf("LANGID: \"deu\"\n\n;= 1: \"a\"\n1: \"b\"\n"));
}

}  // namespace
}  // namespace mivota::exchange
