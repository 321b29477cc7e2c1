// Header keyword lines end to end: the header bytes of the language file the compiler writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/language_bytes.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

// The keyword tables are golden cases (tests/cases/compiler/keywords).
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
