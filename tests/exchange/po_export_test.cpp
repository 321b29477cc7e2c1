// The export of PO files and templates: exact texts for a base and a translation in every state,
// and the warnings of what a PO file cannot carry.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/exchange/exchange_test_util.h"
#include "tests/exchange/sample_translation.h"
#include "tests/support/run.h"

namespace mivota::exchange {
namespace {

// What a PO file cannot carry, and the parts that only the translation has: a base whose marks
// and obsolete lines are no part of it, comments a PO comment cannot end in or hold raw, header
// values cut and spaced; a translation by empty text lines, a keyword, a key line and a text
// that the base lacks, an obsolete line that would not compile and one that says what a live
// line says.
const std::string kOddBase = Crlf(
    "LANGID: \"eng\"\n"
    "PROGNAME: \" edit\"\n"
    "; A comment that ends in a backslash: C:\\\n"
    ";Bell\x07 and no space\n"
    ";= 1: \"a mark of the base, which is no part of it\"\n"
    "1: \"One\"\n"
    "2+ \"k\"\n"
    "3: \"x\"\n"
    ";~ 3: \"obsolete in the base\"\n");

const std::string kOddTranslation = Crlf(
    "LANGID: \"deutsch\"\n"
    "PROGNAME: \" edit\"\n"
    "NODEF: \"n\"\n"
    ";= 1: \"One\"\n"
    "1: \"\"\n"
    "1: \"\"\n"
    ";= 2+ \"K\"\n"
    "2+ \"j\"\n"
    "2+ \"extra\"\n"
    "2: \"a text the base lacks\"\n"
    "3: \"x\"\n"
    ";~ ;= 3: \"x\"\n"
    ";~ 3: \"y\"\n"
    ";~ 7: \"100%\"\n");

const char* const kOddPo = R"(msgid ""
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
"X-Mivota-ProgName: #20edit\n"

# mivota-lines: 2
#. A comment that ends in a backslash: C:\ )"
                           "\n"
                           R"(#. Bell^G and no space
#: BASE.TXT:6
msgctxt "1:"
msgid "One"
msgstr ""

#: BASE.TXT:7
msgctxt "2+"
msgid "K"
msgstr "J"

# mivota-lines: 1
#: BASE.TXT:8
msgctxt "3:"
msgid "x"
msgstr "x"

msgctxt "NODEF:"
msgid "n"
msgstr "n"

#~ msgctxt "2+2"
#~ msgid "EXTRA"
#~ msgstr "EXTRA"

# mivota-lines: 1
#~ msgctxt "2:"
#~ msgid "a text the base lacks"
#~ msgstr "a text the base lacks"
)";

TEST(PoExport, WritesTheMappingOfEachPartAndState) {
  struct Case {
    const char* name;
    std::string base;
    std::optional<std::string> source;
    std::string po;
    std::string findings;
  };
  const Case cases[] = {
      {"a template", kBase, std::nullopt, kTemplate, ""},
      {"a translation", kBase, kTranslation, kTranslationPo, ""},
      {"what a PO file cannot carry", kOddBase, kOddTranslation, kOddPo,
       "source:5:1: warning: \"1:\" is translated by an empty text, which a PO file takes for "
       "untranslated: its entry has an empty msgstr\n"
       "source:14:4: warning: an obsolete line that would not compile is left out\n"
       "source:12:1: warning: an obsolete \"3:\" with the base text of another entry of its tag "
       "is left out\n"},
      {"a translation of an empty base text", Crlf("1: \"\"\n2: \"b\"\n"),
       Crlf("1: \"leer\"\n2: \"b\"\n"), "",
       "source:1:1: warning: \"1:\" translates an empty base text, which has no entry: the "
       "translation is not carried\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Finding> findings;
    const std::string po = ExportText(c.base, c.source, &findings);
    if (!c.po.empty()) EXPECT_BYTES(po, c.po);  // else the warnings alone
    EXPECT_EQ(Described(findings), c.findings);
  }
}

// The base translated by itself: each entry's msgstr is its msgid, none fuzzy.
TEST(PoExport, TheBaseAsItsOwnTranslationIsTranslatedThroughout) {
  po::PoFile file;
  std::vector<Finding> findings;
  ASSERT_TRUE(ExportPo(kBase, kBase, {"BASE.TXT", kRevisionDate}, file, findings));
  EXPECT_EQ(Described(findings), "");
  ASSERT_EQ(file.entries.size(), 9u);
  for (const po::PoEntry& entry : file.entries) {
    SCOPED_TRACE(*entry.msgctxt);
    EXPECT_EQ(entry.msgstr, entry.msgid);
    EXPECT_TRUE(entry.flags.empty());
    EXPECT_FALSE(entry.obsolete);
  }
  EXPECT_EQ(po::HeaderField(file, "X-Mivota-LangId"), "eng");
  EXPECT_EQ(po::HeaderField(file, "Language"), "en");
}

TEST(PoExport, NamesTheBaseInReferencesOnlyWhereAToolKeepsTheName) {
  struct Case {
    std::string name;
    std::vector<std::string> references;  // of the entry of string 1
  };
  const Case cases[] = {
      {"lang/ENGLISH.TXT", {"lang/ENGLISH.TXT:2"}},
      {"./ENGLISH.TXT", {"ENGLISH.TXT:2"}},
      {"-", {}},
      {"", {}},
      {"my lang/E.TXT", {}},
      {"\xFF.TXT", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    po::PoFile file;
    std::vector<Finding> findings;
    ASSERT_TRUE(ExportPo(Crlf("; one\n1: \"a\"\n"), std::nullopt, {c.name, ""}, file, findings));
    ASSERT_EQ(file.entries.size(), 1u);
    EXPECT_EQ(file.entries[0].references, c.references);
  }
}

// The header: the language as written, cut to what the compiler keeps; Language for display,
// its ISO 639-1 code where there is one, never empty (und: undetermined); no X- field for a
// keyword that is not there.
TEST(PoExport, FillsTheHeaderFromTheLanguageAndProgramName) {
  struct Case {
    std::string source;
    std::optional<std::string> langid, progname, language;
  };
  const Case cases[] = {
      {"LANGID: \"fra\"\nPROGNAME: \"editor\"\n", "fra", "editor", "fr"},
      {"LANGID: \"deutsch\"\nPROGNAME: \"a long program name\"\n", "deu", "a long p", "de"},
      {"LANGID: \"de\"\n", "de", std::nullopt, "de"},
      {"LANGID: \"HAW\"\n", "HAW", std::nullopt, "haw"},
      {"LANGID: \"d1\"\nPROGNAME: \"#^\"\n", "d1", "#23^", "und"},
      {"LANGID: \"\x8E\"\nPROGNAME: \"\tx\"\n", "Ä", "^Ix", "und"},
      {"PROGNAME: \"x\"\n", std::nullopt, "x", "und"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    po::PoFile file;
    std::vector<Finding> findings;
    const std::string source = Crlf(c.source + "1: \"a\"\n");
    ASSERT_TRUE(ExportPo(source, source, {}, file, findings));
    EXPECT_EQ(po::HeaderField(file, "X-Mivota-LangId"), c.langid);
    EXPECT_EQ(po::HeaderField(file, "X-Mivota-ProgName"), c.progname);
    EXPECT_EQ(po::HeaderField(file, "Language"), c.language);
    EXPECT_EQ(po::HeaderCharset(file), "UTF-8");
  }
}

// A CR LF is the line break that a PO editor shows as one, "\n"; a lone CR or LF keeps its
// escape; an entry whose msgid and msgstr disagree on a break at the beginning or the end (which
// msgfmt -c refuses) keeps the escapes of its breaks.
TEST(PoExport, WritesACrLfAsALineBreak) {
  struct Case {
    std::string base, translation;  // the texts of string 1
    std::string msgid, msgstr;
  };
  const Case cases[] = {
      {"One#0D#0Atwo", "Eins#0D#0Azwei", "One\ntwo", "Eins\nzwei"},
      {"One^M^Jtwo^M^J", "Eins^M^J^M^Jzwei^M^J", "One\ntwo\n", "Eins\n\nzwei\n"},
      {"a#0Ab#0Dc", "x#0Ay#0Dz", "a^Jb^Mc", "x^Jy^Mz"},
      // A "^" before a break is no last byte: it keeps the form of one before another byte.
      {"#5E at the end^M^J", "Ein #5E^M^J", "^\u20A7 at the end\n", "Ein ^\u20A7\n"},
      {"#0D#0AHello", "Hallo", "^M^JHello", "Hallo"},
      {"Hello#0D#0A", "Hallo#0D#0Aja", "Hello^M^J", "Hallo^M^Jja"},
      {"Hello#0D#0A", "", "Hello\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base + " / " + c.translation);
    const std::string base = Crlf("LANGID: \"eng\"\n1: \"" + c.base + "\"\n");
    const std::string translation =
        Crlf("LANGID: \"deu\"\n" +
             (c.translation.empty() ? ";? 1: \"" + c.base + "\"\n" : ";= 1: \"" + c.base + "\"\n") +
             "1: \"" + (c.translation.empty() ? c.base : c.translation) + "\"\n");
    po::PoFile file;
    std::vector<Finding> findings;
    ASSERT_TRUE(ExportPo(base, translation, {}, file, findings));
    EXPECT_EQ(Described(findings), "");
    ASSERT_EQ(file.entries.size(), 1u);
    EXPECT_EQ(file.entries[0].msgid, c.msgid);
    EXPECT_EQ(file.entries[0].msgstr, c.msgstr);
  }
}

TEST(PoExport, RefusesABaseOrTranslationThatTheCompilerRefuses) {
  struct Case {
    std::string base, source;
    std::string findings;
  };
  const Case cases[] = {
      {"1: \"100%\"\n", "1: \"a\"\n",
       "base:1:8: error: '%' ends the text: a placeholder needs its identifier\n"},
      {"1: \"a\"\n", "x: \"a\"\n",
       "source:1:1: error: unrecognised tag 'x:': neither a keyword nor a string number\n"},
      {"1: \"a\"\n", "1: \"\xE9%x\"\n",
       "source:1:6: error: unknown placeholder '%x': the placeholders are %E, %L, %N, %R, %S, "
       "%Y\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    po::PoFile file;
    std::vector<Finding> findings;
    EXPECT_FALSE(ExportPo(Crlf(c.base), Crlf(c.source), {}, file, findings));
    EXPECT_EQ(Described(findings), c.findings);
  }
}

}  // namespace
}  // namespace mivota::exchange
