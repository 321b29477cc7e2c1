// Near matches of the translation memory: a table of pairs of base texts (the memory's, the
// part's), what must fill under review and what must not, each also put to msgmerge's fuzzy
// matching. Where the two differ, the difference is a named row of the translators' guide, with
// the pair as its case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/po/po_test_util.h"
#include "tests/support/run.h"
#include "tools/memory/translation_memory.h"
#include "tools/workflow/marked_source.h"

namespace mivota::memory {
namespace {

struct NearCase {
  const char* memory_base;  // as a text line writes it
  const char* base;
  bool fills;  // a near match that fills under review
  // The row of the guide that names how msgmerge's fuzzy fill differs; empty where it agrees.
  const char* difference;
  bool under_review = false;  // the memory's translation is itself under review (fuzzy)
};

const NearCase kCases[] = {
    // Alike enough, and the same placeholders and control bytes.
    {"Save the file %S?", "Save the files %S?", true, ""},
    {"File not found.", "Files not found.", true, ""},
    {"Press %E to go on.", "Press %E to go on!", true, ""},
    {"Quit the program", "quit the program", true, ""},
    {"Line %N of %N", "Line %N of %N.", true, ""},
    {"Print^M^Jthe page", "Print^M^Jthe pages", true, ""},
    {"Close all windows", "Close all windows now", true, ""},
    // Unlike.
    {"Disk full", "Out of memory", false, ""},
    {"Yes", "No", false, ""},
    {"Cannot open %S", "Cannot read %S", false, "less alike"},
    // Alike, but not what the part may take.
    {"Press %E to go on.", "Press %S to go on.", false, "another placeholder"},
    {"Save the file %S?", "Save the file?", false, "a placeholder the base text lacks"},
    {"Yes or no?^G", "Yes or no?", false, "a control byte the base text lacks"},
    {"Save the file %S?", "Save the files %S?", false, "a translation under review", true},
};

// The translation of a memory's base text that keeps its placeholders and control bytes.
std::string TranslationOf(const std::string& meaning) { return "<de> " + meaning; }

TEST(NearMatch, FillsUnderReviewWhatIsAlikeAndFits) {
  for (const NearCase& c : kCases) {
    SCOPED_TRACE(std::string(c.memory_base) + " | " + c.base);
    const std::string memory_base = workflow::TextMeaning(c.memory_base);
    const std::string base = workflow::TextMeaning(c.base);
    po::PoFile file;
    po::PoEntry& entry = file.entries.emplace_back();
    entry.msgid = memory_base;
    entry.msgstr = TranslationOf(memory_base);
    if (c.under_review) entry.flags = {"fuzzy"};
    TranslationMemory memory;
    memory.AddCompendium(file);
    const TranslationMemory* const memories[] = {&memory};
    const workflow::Tag tag{workflow::Tag::Kind::kText, 1, {}};
    const auto found = Find(memories, tag, base, true);
    EXPECT_EQ(found.has_value(), c.fills);
    if (found) {
      EXPECT_FALSE(found->exact);
      EXPECT_EQ(found->translation->base, memory_base);
    }
    EXPECT_FALSE(Find(memories, tag, base, false)) << "a near match is no exact one";
  }
}

// A near match is the most alike of all memories, the first on a tie; an exact one wins over
// every near one, also of an earlier memory.
TEST(NearMatch, TheMostAlikeWinsAndAnExactMatchWinsOverIt) {
  const auto memory_of = [](std::vector<std::pair<std::string, std::string>> entries) {
    po::PoFile file;
    for (const auto& [msgid, msgstr] : entries) {
      po::PoEntry& entry = file.entries.emplace_back();
      entry.msgid = msgid;
      entry.msgstr = msgstr;
    }
    TranslationMemory memory;
    memory.AddCompendium(file);
    return memory;
  };
  const TranslationMemory first = memory_of({{"Files not found!", "first tie"}});
  const TranslationMemory second =
      memory_of({{"Files not found?", "second tie"}, {"File not found.", "exact"}});
  const TranslationMemory* const both[] = {&first, &second};
  const workflow::Tag tag{workflow::Tag::Kind::kText, 1, {}};
  EXPECT_EQ(Find(both, tag, "File not found.", true)->translation->text, "exact");
  // "File not found." is more alike than either tie, though of the later memory.
  const auto nearest = Find(both, tag, "Files not found.", true);
  ASSERT_TRUE(nearest);
  EXPECT_FALSE(nearest->exact);
  EXPECT_EQ(nearest->translation->text, "exact");
  const auto tie = Find(both, tag, "Files not found:", true);
  ASSERT_TRUE(tie);
  EXPECT_EQ(tie->translation->text, "first tie");
}

// Each pair put to msgmerge: a template of the part's base text, a compendium of the memory's.
TEST(NearMatch, WhereMsgmergeFillsOtherwiseTheGuideNamesTheDifference) {
  const std::string msgmerge = po::FindProgram("msgmerge");
  ASSERT_FALSE(msgmerge.empty()) << "msgmerge is not installed (apt-get install gettext)";
  const std::optional<std::string> guide =
      test::ReadFile(std::string(MIVOTA_SOURCE_DIR) + "/docs/translators.md");
  ASSERT_TRUE(guide);
  test::TempDir dir;
  const std::string header =
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  for (const NearCase& c : kCases) {
    SCOPED_TRACE(std::string(c.memory_base) + " | " + c.base);
    const std::string memory_base = workflow::TextMeaning(c.memory_base);
    const std::string base = workflow::TextMeaning(c.base);
    // The texts as po export writes them: CR LF as a line break.
    const auto po_text = [](std::string text) {
      for (std::size_t i; (i = text.find("\r\n")) != std::string::npos;) text.replace(i, 2, "\n");
      return text;
    };
    test::WriteFile(dir / "t.pot",
                    header + "msgid " + po::Quoted(po_text(base)) + "\nmsgstr \"\"\n");
    test::WriteFile(dir / "c.po", header + (c.under_review ? "#, fuzzy\n" : "") + "msgid " +
                                      po::Quoted(po_text(memory_base)) + "\nmsgstr " +
                                      po::Quoted(po_text(TranslationOf(memory_base))) + "\n");
    test::RunOptions options;
    // The translation is empty: an entry of its own, even untranslated, would be msgmerge's
    // exact match, which stops its search for a fuzzy one.
    test::WriteFile(dir / "empty.po", header);
    options.argv = {msgmerge, "--quiet", "-C", "c.po", "-o", "-", "empty.po", "t.pot"};
    options.cwd = dir.path();
    options.extra_env = {"LC_ALL=C.UTF-8", "LANGUAGE="};
    const test::RunResult run = test::Run(options);
    ASSERT_EQ(run.status, 0) << run.err;
    po::PoFile merged;
    ASSERT_FALSE(po::ReadPo(run.out, merged));
    ASSERT_EQ(merged.entries.size(), 1u);
    const bool msgmerge_fills = !merged.entries.front().msgstr.empty();
    if (msgmerge_fills == c.fills) {
      EXPECT_STREQ(c.difference, "") << "msgmerge agrees, so no difference is named";
      continue;
    }
    EXPECT_STRNE(c.difference, "") << "msgmerge " << (msgmerge_fills ? "fills" : "does not fill")
                                   << ": the difference needs a named row";
    // The row: "| name | `memory's base text` | `base text` | ... |".
    const std::string row =
        std::string("| ") + c.difference + " | `" + c.memory_base + "` | `" + c.base + "` |";
    EXPECT_NE(guide->find(row), std::string::npos) << row;
  }
}

}  // namespace
}  // namespace mivota::memory
