// The consistency warnings of `mivota check --reference`, judged by translate-toolkit's pofilter
// (tests/e2e/pofilter_judge.py): on a seeded corpus of translated pairs, on the bundled examples
// and on real UI wording made from the .mo files of the installed packages, every entry that
// pofilter's tests of the same meaning flag has our finding at the line of its part, and every
// finding of ours is flagged, but for the differences of the documented table.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run.h"

namespace mivota::test {
namespace {

class CheckJudgedByPofilter : public testing::TestWithParam<std::string> {};

TEST_P(CheckJudgedByPofilter, FindsWhatPofilterFlagsAndNothingElse) {
  RunOptions options;
  options.argv = {"/usr/bin/python3", MIVOTA_SOURCE_DIR "/tests/e2e/pofilter_judge.py", MIVOTA_PATH,
                  GetParam(), MIVOTA_EXAMPLES_DIR};
  const RunResult run = mivota::test::Run(options);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Corpora, CheckJudgedByPofilter,
                         testing::Values("seeded", "examples", "ui"));

}  // namespace
}  // namespace mivota::test
