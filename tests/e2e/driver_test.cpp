// The driver end to end: banner, usage, the search for sources and the file cycle.
#include <gtest/gtest.h>

#include "tests/support/run.h"

namespace mivota::test {
namespace {

TEST(Driver, WithoutArgumentPrintsBannerAndUsage) {
  TempDir dir;
  const RunResult run = RunMivotac(dir.path(), {});
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out, Banner() + Marked("Usage:  Mivotac <Input FileSpec>") +
                            Marked("The output goes to a file LANGUAGE.<LanguageID>") +
                            Marked("you may use wildcards in the filespec."));
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace mivota::test
