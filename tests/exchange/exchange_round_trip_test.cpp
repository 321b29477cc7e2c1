// Source -> PO -> source: the bundled examples and generated translations come back as sources
// that compile to the very same language files, in the same states, and export to the same PO
// file again.
#include <gtest/gtest.h>

#include <string>

#include "langdata/language_file.h"
#include "mivota/langfile.h"
#include "tests/exchange/exchange_test_util.h"
#include "tests/exchange/random_translation.h"
#include "tests/support/case_file.h"
#include "tests/support/run.h"
#include "tools/workflow/workflow.h"

namespace mivota::exchange {
namespace {

std::string StatusOf(const std::string& base, const std::string& source) {
  workflow::Status status;
  const auto error = workflow::GetStatus(base, source, status);
  EXPECT_FALSE(error) << error->text;
  return "translated " + std::to_string(status.translated) + ", untranslated " +
         std::to_string(status.untranslated) + ", review " + std::to_string(status.review) +
         ", missing " + std::to_string(status.missing) + ", obsolete " +
         std::to_string(status.obsolete) + " of " + std::to_string(status.total);
}

// The findings of an import that a round trip may have: the warning of a string that the
// compiler cuts (it cuts it the same way in the source it came from).
std::string Unexpected(const std::vector<Finding>& findings) {
  std::vector<Finding> unexpected;
  for (const Finding& finding : findings) {
    if (finding.text.find("mivotac keeps the first 255") == std::string::npos) {
      unexpected.push_back(finding);
    }
  }
  return Described(unexpected);
}

// Exports `source` against `base`, imports it with and without the base, and expects each
// import to compile as the source does, to be in the same state, and to export to the same PO
// file. A part whose base text is empty, which has no entry, comes back by the header too.
void ExpectRoundTrip(const std::string& base, const std::string& source) {
  const std::string po = ExportText(base, source);
  const std::string compiled = Compiled(source);
  for (const bool with_base : {true, false}) {
    SCOPED_TRACE(with_base ? "imported with the base" : "imported without the base");
    std::vector<Finding> findings;
    ImportOptions options;
    if (with_base) options.base = base;
    const std::string imported = ImportText(po, options, &findings);
    ASSERT_EQ(Unexpected(findings), "") << po;
    SCOPED_TRACE("imported:\n" + test::EscapeText(imported));
    EXPECT_BYTES(Compiled(imported), compiled);
    EXPECT_EQ(StatusOf(base, imported), StatusOf(base, source));
    EXPECT_BYTES(ExportText(base, imported), po);
  }
}

// What a round trip once changed without a word: an empty base text that the translation lacks
// came back as a live, translated string; a 0x00 in an ENTER: value was dropped. Each comes back
// as it was, or as an update makes it.
TEST(PoExchangeRoundTrip, NothingChangesSilently) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string base, source;
  };
  const std::string header = "LANGID: \"eng\"\nPROGNAME: \"t\"\n";
  const Case cases[] = {
      {"an empty base text the translation lacks", Crlf(header + "1: \"One\"\n2: \"\"\n"),
       Crlf("LANGID: \"deu\"\nPROGNAME: \"t\"\n;= 1: \"One\"\n1: \"Eins\"\n")},
      {"an empty base text, untranslated without lines and with them",
       Crlf(header + "1: \"\"\n2: \"\"\n2: \"\"\n3+ \"\"\n3: \"x\"\n"),
       Crlf("LANGID: \"deu\"\nPROGNAME: \"t\"\n;? 1: \"\"\n;? 2: \"\"\n2: \"\"\n2: \"\"\n"
            ";? 3+ \"\"\n3+ \"\"\n;= 3: \"x\"\n3: \"y\"\n")},
      {"a 0x00 in ENTER:", Crlf(header + "ENTER: \"Ent\0er\"\n1: \"One\"\n"s),
       Crlf("LANGID: \"deu\"\nPROGNAME: \"t\"\n" + ";= ENTER: \"Enter\"\nENTER: \"Ein\0gabe\"\n"s +
            ";= 1: \"One\"\n1: \"Eins\"\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string in_step;
    const auto error = workflow::Update(c.base, c.source, {}, in_step);
    ASSERT_FALSE(error) << error->text;
    const std::string po = ExportText(c.base, c.source);
    for (const bool with_base : {true, false}) {
      SCOPED_TRACE(with_base ? "imported with the base" : "imported without the base");
      ImportOptions options;
      if (with_base) options.base = c.base;
      const std::string imported = ImportText(po, options);
      SCOPED_TRACE("imported:\n" + test::EscapeText(imported));
      EXPECT_BYTES(Compiled(imported), Compiled(c.source));
      EXPECT_EQ(StatusOf(c.base, imported), StatusOf(c.base, with_base ? in_step : c.source));
    }
    ExpectRoundTrip(c.base, in_step);
  }
}

// A program name that init left an untranslated copy of the base's stays untranslated.
TEST(PoExchangeRoundTrip, AnUntranslatedProgramNameStaysUntranslated) {
  const std::string base = Crlf("LANGID: \"eng\"\nPROGNAME: \"edit\"\n1: \"One\"\n");
  std::string source;
  ASSERT_FALSE(workflow::Init(base, {"deu", std::nullopt, true}, source));
  const std::string po = ExportText(base, source);
  EXPECT_NE(po.find("X-Mivota-ProgName-State: untranslated"), std::string::npos) << po;
  for (const bool with_base : {true, false}) {
    ImportOptions options;
    if (with_base) options.base = base;
    const std::string imported = ImportText(po, options);
    EXPECT_NE(imported.find(";? PROGNAME: \"EDIT\"\r\nPROGNAME: \"edit\"\r\n"), std::string::npos)
        << test::EscapeText(imported);
    EXPECT_BYTES(ExportText(base, imported), po);
  }
}

// Texts that break lines, where the PO file shows a CR LF as a line break and where it keeps the
// escapes: the source comes back, and so does the PO file.
TEST(PoExchangeRoundTrip, LineBreaksComeBack) {
  const std::string po = ExportText(kBreaksBase, kBreaksTranslation);
  EXPECT_NE(po.find("msgstr \"\"\n\"Eins\\n\"\n\"\\n\"\n\"zwei\\n\"\n"), std::string::npos) << po;
  EXPECT_NE(po.find("msgstr \"^M^JVier\""), std::string::npos) << po;
  ExpectRoundTrip(kBreaksBase, kBreaksTranslation);
}

// An import onto the source that was exported, of a PO file that no one changed, changes
// nothing of a source in step with its base, and of another only what an update changes: the
// spelling of its lines, their split and its comments stay.
TEST(PoExchangeRoundTrip, AnImportOfNoEditOntoItsSourceChangesNothingItNeedNot) {
  std::vector<std::pair<std::string, std::string>> pairs;  // a base, a translation
  const std::string english = Example("ENGLISH.TXT");
  for (const char* name : {"ENGLISH.TXT", "GERMAN.TXT", "FRENCH.TXT"}) {
    pairs.emplace_back(english, Example(name));
  }
  for (unsigned seed = 1; seed <= 60; ++seed) {
    RandomTranslation random(seed);
    const RandomPair pair = random.Next(seed % 2 == 0);
    pairs.emplace_back(pair.base, pair.translation);
  }
  pairs.emplace_back(kBreaksBase, kBreaksTranslation);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& [base, source] = pairs[i];
    SCOPED_TRACE("pair " + std::to_string(i) + ":\n" + test::EscapeText(source));
    std::string in_step;
    const auto error = workflow::Update(base, source, {}, in_step);
    ASSERT_FALSE(error) << error->text;
    for (const std::string* onto : {static_cast<const std::string*>(&in_step), &source}) {
      std::vector<Finding> findings;
      const std::string po = ExportText(base, *onto);
      EXPECT_BYTES(ImportText(po, {base, std::nullopt, *onto}, &findings), in_step);
    }
    if (testing::Test::HasFailure()) return;
  }
  // An edit of a msgstr changes the lines of its part, and no other.
  const std::string base = Crlf("LANGID: \"eng\"\n1: \"One\"\n2: \"Two\"\n");
  const std::string source =
      Crlf("LANGID:   \"deu\"\n;= 1: \"One\"\n1: \"#45ins\"\n;= 2: \"Two\"\n2: \"Zwei\"\n");
  std::string po = ExportText(base, source);
  po.replace(po.find("msgstr \"Zwei\""), 13, "msgstr \"Zwo\"");
  EXPECT_BYTES(
      ImportText(po, {base, std::nullopt, source}),
      Crlf("LANGID:   \"deu\"\n;= 1: \"One\"\n1: \"#45ins\"\n;= 2: \"Two\"\n2: \"Zwo\"\n"));
  // A PO editor's save changes the header too: its fields come above LANGID:.
  std::string saved = ExportText(base, source);
  saved.replace(saved.find("msgstr \"Zwei\""), 13, "msgstr \"Zwo\"");
  saved.replace(saved.find("\"Last-Translator: \\n\""), 22,
                "\"Last-Translator: Hans <h@example.org>\\n\"");
  EXPECT_BYTES(
      ImportText(saved, {base, std::nullopt, source}),
      Crlf("; PO header: PO-Revision-Date: 2026-12-22 12:00+0000\n"
           "; PO header: Last-Translator: Hans <h@example.org>\n"
           "LANGID:   \"deu\"\n;= 1: \"One\"\n1: \"#45ins\"\n;= 2: \"Two\"\n2: \"Zwo\"\n"));
  // So does an edit of one string of each generated translation.
  for (unsigned seed = 1; seed <= 60; ++seed) {
    RandomTranslation random(seed);
    const RandomPair pair = random.Next(seed % 2 == 0);
    std::string in_step;
    ASSERT_FALSE(workflow::Update(pair.base, pair.translation, {}, in_step));
    std::string edited = ExportText(pair.base, in_step);
    std::size_t text = edited.find("\nmsgctxt \"");
    while (text != std::string::npos &&
           !(std::isdigit(static_cast<unsigned char>(edited[text + 10])) &&
             edited.compare(edited.find('"', text + 10) - 1, 2, ":\"") == 0)) {
      text = edited.find("\nmsgctxt \"", text + 1);
    }
    if (text == std::string::npos || edited.compare(text - 3, 3, "#~ ") == 0) continue;
    const std::size_t msgstr = edited.find("\nmsgstr \"", text);
    edited.insert(msgstr + 9, "(neu) ");
    const std::string imported = ImportText(edited, {pair.base, std::nullopt, in_step});
    SCOPED_TRACE("seed " + std::to_string(seed) + ":\n" + test::EscapeText(in_step) + "\n" +
                 test::EscapeText(imported));
    EXPECT_BYTES(ExportText(pair.base, imported),
                 ExportText(pair.base, ImportText(edited, {pair.base})));
    if (testing::Test::HasFailure()) return;
  }
}

TEST(PoExchangeRoundTrip, TheExamplesComeBackAsTheyCompile) {
  const std::string base = Example("ENGLISH.TXT");
  for (const char* name : {"ENGLISH.TXT", "GERMAN.TXT", "FRENCH.TXT"}) {
    SCOPED_TRACE(name);
    ExpectRoundTrip(base, Example(name));
  }
}

// Translations in every state, brought in step with their base (a string that the base lacks
// would become obsolete): the whole of each comes back.
TEST(PoExchangeRoundTrip, GeneratedTranslationsInEveryStateComeBack) {
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomTranslation random(seed);
    const RandomPair pair = random.Next(true);
    SCOPED_TRACE("base:\n" + test::EscapeText(pair.base) + "\ntranslation:\n" +
                 test::EscapeText(pair.translation));
    std::string in_step;
    const auto error = workflow::Update(pair.base, pair.translation, {}, in_step);
    ASSERT_FALSE(error) << error->text;
    ExpectRoundTrip(pair.base, in_step);
    if (testing::Test::HasFailure()) return;
  }
}

// Plain translations, and the sources that mivota dump writes of their language files, which
// hold their texts in as few lines as they need and Count in empty text lines at the end. (No
// base text is empty here: the lines of such a part have no entry to count them, and the
// import gives it as many as the base has. A string of key lines only keeps no number in a
// language file, so that the dump of one is its own base.)
TEST(PoExchangeRoundTrip, GeneratedSourcesWhoseDumpIsExactComeBack) {
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomTranslation random(seed);
    const RandomPair pair = random.Next(false, false);
    SCOPED_TRACE("base:\n" + test::EscapeText(pair.base) + "\ntranslation:\n" +
                 test::EscapeText(pair.translation));
    const std::string compiled = Compiled(pair.translation);
    LanguageFile file;
    const std::span<const std::uint8_t> image(
        reinterpret_cast<const std::uint8_t*>(compiled.data()), compiled.size());
    ASSERT_FALSE(ReadLanguageFile(image, file));
    const dump::DumpedSource dumped = dump::WriteSource(file, image);
    ASSERT_TRUE(dumped.differences.empty()) << dumped.differences.front();
    ExpectRoundTrip(pair.base, pair.translation);
    {
      SCOPED_TRACE("the dump, its own base");
      ExpectRoundTrip(dumped.source, dumped.source);
    }
    if (!pair.key_only_string) {
      SCOPED_TRACE("the dump");
      ExpectRoundTrip(pair.base, dumped.source);
    }
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace mivota::exchange
