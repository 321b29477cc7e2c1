// msgmerge as the judge of the translation memory: on generated corpora of bases, translations
// and compendia, `update --memory --exact` and `init --memory --exact` fill exactly the entries
// that `msgmerge --no-fuzzy-matching --compendium` fills on the exported PO files, with the same
// texts and the same fuzzy flags. A memory matches texts, not string numbers, so msgmerge is given
// the files without their msgctxt, each made unique by msguniq --use-first (the first translation
// of a text), as msgcat makes a compendium of many translations.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/memory/memory_corpus.h"
#include "tests/po/po_test_util.h"
#include "tests/support/run.h"
#include "tools/exchange/po_exchange.h"
#include "tools/po/po_file.h"
#include "tools/workflow/workflow.h"

namespace mivota::memory {
namespace {

class MsgmergeJudge : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"msgmerge", "msguniq"}) {
      paths_[tool] = po::FindProgram(tool);
      ASSERT_FALSE(paths_[tool].empty()) << tool << " is not installed (apt-get install gettext)";
    }
  }

  void Tool(const std::string& tool, std::vector<std::string> args) {
    test::RunOptions options;
    options.argv = std::move(args);
    options.argv.insert(options.argv.begin(), paths_[tool]);
    options.cwd = dir_.path();
    options.extra_env = {"LC_ALL=C.UTF-8", "LANGUAGE="};
    const test::RunResult run = test::Run(options);
    ASSERT_EQ(run.status, 0) << tool << ": " << run.err;
  }
  void Mivota(const std::vector<std::string>& args) {
    const test::RunResult run = test::RunMivota(dir_.path(), args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
  void Write(const std::string& name, const std::string& text) {
    test::WriteFile(dir_ / name, text);
  }
  std::string Read(const std::string& name) { return test::ReadFile(dir_ / name).value_or(""); }

  // The PO file of `source` against `base` (the template without it).
  static po::PoFile Exported(const std::string& base, std::optional<std::string> source) {
    po::PoFile file;
    std::vector<exchange::Finding> findings;
    EXPECT_TRUE(
        exchange::ExportPo(base, source, {"BASE.TXT", "2026-12-22 12:00+0000"}, file, findings));
    return file;
  }
  static std::string Text(const po::PoFile& file) {
    std::string text;
    EXPECT_FALSE(po::WritePo(file, text));
    return text;
  }
  // Writes `file` as `name` with its msgctxt, and as `name`.u without, made unique.
  void WriteBoth(const std::string& name, const po::PoFile& file) {
    const std::string text = Text(file);
    Write(name, text);
    static const std::regex context("(^|\n)(#~ |#\\| )?msgctxt \"[^\n]*");
    Write(name + ".bare", std::regex_replace(text, context, "$1"));
    Tool("msguniq", {"--use-first", "-o", name + ".u", name + ".bare"});
  }

  // The msgstr and fuzzy flag msgmerge gave each msgid.
  std::map<std::string, const po::PoEntry*> Merged(const po::PoFile& merged) {
    std::map<std::string, const po::PoEntry*> by_msgid;
    for (const po::PoEntry& entry : merged.entries) {
      if (!entry.obsolete) by_msgid[entry.msgid] = &entry;
    }
    return by_msgid;
  }

  test::TempDir dir_;
  std::map<std::string, std::string> paths_;
};

bool Fuzzy(const po::PoEntry& entry) { return entry.HasFlag("fuzzy"); }

TEST_F(MsgmergeJudge, UpdateAndInitFillWhatMsgmergeFillsFromCompendia) {
  std::size_t filled = 0, fuzzy_filled = 0;
  for (unsigned seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Corpus corpus(seed);
    // Two earlier translations, of bases of their own, and the translation to update, of an older
    // base than the one it is brought in step with.
    const std::string base1 = corpus.Base(), base2 = corpus.Base(), old_base = corpus.Base();
    const std::string memory1 = corpus.Translation(base1, "deu");
    const std::string memory2 = corpus.Translation(base2, "ger");
    const std::string source = corpus.Translation(old_base, "de");
    const std::string base = corpus.Base();
    Write("BASE.TXT", base);
    Write("M1.TXT", memory1);
    Write("M2.TXT", memory2);
    Write("SOURCE.TXT", source);
    Write("SOURCE2.TXT", source);
    WriteBoth("c1.po", Exported(base1, memory1));
    WriteBoth("c2.po", Exported(base2, memory2));
    WriteBoth("def.po", Exported(old_base, source));
    WriteBoth("t.pot", Exported(base, std::nullopt));
    ASSERT_NO_FATAL_FAILURE(
        Tool("msgmerge", {"--quiet", "--no-fuzzy-matching", "-C", "c1.po.u", "-C", "c2.po.u", "-o",
                          "merged.po", "def.po.u", "t.pot.u"}));
    ASSERT_NO_FATAL_FAILURE(
        Tool("msgmerge", {"--quiet", "--no-fuzzy-matching", "-C", "c1.po.u", "-C", "c2.po.u", "-o",
                          "new.po", "t.pot.u", "t.pot.u"}));

    // The update: from the compendia, and the same from the translation sources themselves.
    ASSERT_NO_FATAL_FAILURE(Mivota({"update", "-r", "BASE.TXT", "--exact", "--memory", "c1.po",
                                    "--memory", "c2.po", "SOURCE.TXT"}));
    ASSERT_NO_FATAL_FAILURE(Mivota(
        {"update", "-r", "BASE.TXT", "--exact", "-m", "M1.TXT", "-m", "M2.TXT", "SOURCE2.TXT"}));
    EXPECT_EQ(Read("SOURCE2.TXT"), Read("SOURCE.TXT"));
    std::string plain;
    ASSERT_FALSE(workflow::Update(base, source, {}, plain));

    po::PoFile merged_file;
    ASSERT_FALSE(po::ReadPo(Read("merged.po"), merged_file));
    const std::map<std::string, const po::PoEntry*> merged = Merged(merged_file);
    const po::PoFile before = Exported(base, plain);
    const po::PoFile after = Exported(base, Read("SOURCE.TXT"));
    for (const po::PoEntry& entry : after.entries) {
      if (entry.obsolete) continue;
      SCOPED_TRACE("entry " + entry.msgctxt.value_or("") + " \"" + entry.msgid + "\"");
      const po::PoEntry* was = po::FindEntry(before, entry.msgctxt, entry.msgid);
      ASSERT_NE(was, nullptr);
      if (!was->msgstr.empty()) {
        // What the update made translated or under review the memory leaves as it is.
        EXPECT_EQ(entry.msgstr, was->msgstr);
        EXPECT_EQ(Fuzzy(entry), Fuzzy(*was));
        continue;
      }
      const auto it = merged.find(entry.msgid);
      ASSERT_NE(it, merged.end());
      EXPECT_EQ(entry.msgstr, it->second->msgstr);
      if (!entry.msgstr.empty()) {
        EXPECT_EQ(Fuzzy(entry), Fuzzy(*it->second));
        ++filled;
        fuzzy_filled += Fuzzy(entry) ? 1 : 0;
      }
    }

    // A new translation: msgmerge of the template with itself.
    ASSERT_NO_FATAL_FAILURE(Mivota({"init", "-r", "BASE.TXT", "-l", "deu", "--exact", "--memory",
                                    "c1.po", "--memory", "c2.po", "-o", "NEW.TXT"}));
    po::PoFile new_file;
    ASSERT_FALSE(po::ReadPo(Read("new.po"), new_file));
    const std::map<std::string, const po::PoEntry*> made = Merged(new_file);
    for (const po::PoEntry& entry : Exported(base, Read("NEW.TXT")).entries) {
      SCOPED_TRACE("new entry " + entry.msgctxt.value_or("") + " \"" + entry.msgid + "\"");
      const auto it = made.find(entry.msgid);
      ASSERT_NE(it, made.end());
      EXPECT_EQ(entry.msgstr, it->second->msgstr);
      if (!entry.msgstr.empty()) {
        EXPECT_EQ(Fuzzy(entry), Fuzzy(*it->second));
      }
    }
    for (const char* name : {"SOURCE.TXT", "SOURCE2.TXT", "NEW.TXT"}) {
      ::unlink((dir_ / name).c_str());
    }
  }
  // The corpus holds what it is meant to judge: fills of both kinds.
  EXPECT_GT(filled, 20u);
  EXPECT_GT(fuzzy_filled, 3u);
}

}  // namespace
}  // namespace mivota::memory
