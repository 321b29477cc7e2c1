// Header keyword lines end to end: the header bytes of the language file the compiler writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/language_bytes.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

using namespace std::string_view_literals;

struct Case {
  const char* what;
  std::vector<std::string> lines;
  std::string output;  // the output name
  HeaderFields header;
};

// Compiles `c.lines` as LANG.TXT and compares the console and the language file's header.
void ExpectHeader(const Case& c) {
  SCOPED_TRACE(c.what);
  TempDir dir;
  WriteFile(dir / "LANG.TXT", SourceLines(c.lines));
  const RunResult run = RunMivotac(dir.path(), {"LANG.TXT"});
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out,
               Banner() + Marked("Reading file LANG.TXT") + Marked("Writing file " + c.output));
  std::vector<std::string> listing = {"LANG.TXT", c.output};
  std::sort(listing.begin(), listing.end());
  EXPECT_EQ(ListDir(dir.path()), listing);
  const auto file = ReadFile(dir / c.output);
  ASSERT_TRUE(file.has_value());
  EXPECT_BYTES(file->substr(0, 78), HeaderBytes(c.header));
}

constexpr auto kNoProgName = "\0\0\0\0\0\0\0\0\0"sv;
constexpr auto kNoSettings = "\0\0\0\0\0\0\0\0"sv;
constexpr auto kNoEnter = "\0\0\0\0\0\0\0\0\0\0\0"sv;
constexpr auto kCountZero = "\0\0"sv;

// The other keyword tables are golden cases (tests/cases/compiler/keywords); these rows stay here
// while a program name that is empty, and so an output name that begins with ".", is a question of
// the writer's refusals.
TEST(KeywordLines, NameFieldsAreUpperCasedAndCut) {
  const Case cases[] = {
      {"an empty program name stores a length of 0",
       {"PROGNAME: \"\"", "LANGID: \"eng\""},
       ".ENG",
       {kNoProgName, "\3ENG"sv, kNoSettings, kNoEnter, kCountZero}},
  };
  for (const Case& c : cases) ExpectHeader(c);
}

TEST(KeywordLines, WithoutNamesTheOutputIsTheDirectoryAndFails) {
  TempDir dir;
  WriteFile(dir / "LANG.TXT",
            SourceLines({"YESDEF: \"y\"", "1: \"Yes\"", "LANGID: \"x\"", "LANGID: \"\""}));
  const RunResult run = RunMivotac(dir.path(), {"LANG.TXT"});
  EXPECT_EQ(run.status, 1);
  EXPECT_BYTES(run.out, Banner() + Marked("Reading file LANG.TXT") + Marked("Writing file .") +
                            Marked("Couldn't write languagefile."));
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"LANG.TXT"});
}

}  // namespace
}  // namespace mivota::test
