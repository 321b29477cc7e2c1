// Write, then read: random files come back as they were, and a file the writer takes is one it
// can give back.
#include <gtest/gtest.h>

#include <string>

#include "tests/po/po_test_util.h"
#include "tools/po/po_file.h"

namespace mivota::po {
namespace {

// Writes `file`, reads the text, and checks that the two agree and that writing again gives the
// same text. Returns whether the writer took the file.
bool CheckRoundTrip(const PoFile& file, const std::string& what) {
  std::string text;
  if (WritePo(file, text)) return false;
  PoFile again;
  const std::optional<PoError> error = ReadPo(text, again);
  EXPECT_FALSE(error) << what << ": line " << error->line << ": " << error->message << "\n" << text;
  if (error) return true;
  EXPECT_EQ(again, file) << what << "\n" << text;
  std::string twice;
  EXPECT_FALSE(WritePo(again, twice)) << what;
  EXPECT_EQ(twice, text) << what;
  return true;
}

TEST(PoRoundTrip, RandomFilesComeBack) {
  for (unsigned seed = 0; seed < 400; ++seed) {
    RandomPo random(seed, AnyAlphabet(), seed % 2 == 0 ? Layout::kGettext : Layout::kAny);
    const PoFile file = random.File();
    EXPECT_TRUE(CheckRoundTrip(file, "seed " + std::to_string(seed)))
        << "refused: seed " << seed << "\n"
        << Describe(file);
  }
}

// One thing broken in a random file: the writer refuses it, or what it writes reads back.
TEST(PoRoundTrip, AFileTheWriterTakesComesBack) {
  const auto breakers = std::vector<void (*)(PoEntry&, RandomPo&)>{
      [](PoEntry& e, RandomPo& r) { e.msgid.insert(r.Below(e.msgid.size() + 1), 1, '\0'); },
      [](PoEntry& e, RandomPo& r) { e.msgstr.insert(r.Below(e.msgstr.size() + 1), 1, '\x04'); },
      [](PoEntry& e, RandomPo&) { e.translator_comments.push_back("a\nb"); },
      [](PoEntry& e, RandomPo&) { e.extracted_comments.push_back("end\r"); },
      [](PoEntry& e, RandomPo&) { e.references.push_back("a b"); },
      [](PoEntry& e, RandomPo&) { e.flags.push_back(""); },
      [](PoEntry& e, RandomPo&) { e.flags.push_back(" fuzzy"); },
      [](PoEntry& e, RandomPo&) { e.flags.push_back("a,b"); },
      [](PoEntry& e, RandomPo&) { e.msgid_plural.reset(); },
      [](PoEntry& e, RandomPo&) { e.msgstr_plural.emplace_back("x"); },
      [](PoEntry& e, RandomPo&) { e.msgstr = "x"; },
      [](PoEntry& e, RandomPo&) { e.previous_msgid.reset(); },
      [](PoEntry& e, RandomPo&) {
        e.msgctxt.reset();
        e.msgid.clear();
      },
      [](PoEntry& e, RandomPo&) { e.obsolete = !e.obsolete; },
      [](PoEntry& e, RandomPo&) { e.translator_comments.push_back(" \t#, fuzzy"); },
  };
  std::size_t refused = 0;
  for (unsigned seed = 0; seed < 600; ++seed) {
    RandomPo random(seed, AnyAlphabet(), Layout::kAny);
    PoFile file = random.File();
    const bool in_header = file.header && random.OneIn(4);
    if (file.entries.empty() && !in_header) continue;
    PoEntry& entry = in_header ? *file.header : file.entries[random.Below(file.entries.size())];
    breakers[seed % breakers.size()](entry, random);
    if (!CheckRoundTrip(file, "seed " + std::to_string(seed))) ++refused;
  }
  EXPECT_GT(refused, 100u) << "the faults hardly ever made a file the writer refuses";
}

}  // namespace
}  // namespace mivota::po
