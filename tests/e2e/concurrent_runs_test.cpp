// Two compiler runs writing the same language files at once: whoever reads an output at any
// moment finds it as it was or complete, and both runs succeed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/batch.h"
#include "tests/support/faults.h"
#include "tests/support/process.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

class ConcurrentRuns : public testing::TestWithParam<NewFile> {
 protected:
  void SetUp() override {
    if (auto why = WhyNoNewFileAs(GetParam())) GTEST_SKIP() << *why;
  }
};

INSTANTIATE_TEST_SUITE_P(ConcurrentRuns, ConcurrentRuns,
                         testing::Values(NewFile::kUnnamed, NewFile::kHiddenName),
                         [](const testing::TestParamInfo<NewFile>& info) {
                           return TestNameOf(info.param);
                         });

TEST_P(ConcurrentRuns, EveryOutputIsAsItWasOrComplete) {
  const BatchShape shape{20, 100};
  constexpr int kSources = 300;  // the progress lines of a run fit the pipe: no run waits on us
  const std::string old = "the language file of an earlier run";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    WriteBatch(dir.path(), kSources, shape);
    for (int i = 0; i < kSources; i += 2) WriteFile(dir / BatchOutputName(i), old);

    RunOptions options = ProgramIn(dir.path(), {"*.TXT"});
    AddFaults(options, FaultsFor(GetParam()));
    Child first(options), second(options);
    std::vector<std::string> torn;
    for (int pass = 0; pass < 3; ++pass) {
      for (int i = 0; i < kSources; ++i) {
        const auto bytes = ReadFile(dir / BatchOutputName(i));
        const bool as_it_was = i % 2 == 0 ? bytes == old : !bytes.has_value();
        if (!as_it_was && bytes != BatchLanguageFile(i, shape)) torn.push_back(BatchOutputName(i));
      }
    }
    const RunResult a = first.Wait(), b = second.Wait();

    EXPECT_EQ(torn, std::vector<std::string>{});
    EXPECT_EQ(a.status, 0) << a.out;
    EXPECT_EQ(b.status, 0) << b.out;
    EXPECT_EQ(a.err + b.err, "");
    EXPECT_EQ(StrayOrIncompleteFiles(dir.path(), shape), std::vector<std::string>{});
    for (int i = 0; i < kSources; ++i) {
      EXPECT_EQ(ReadFile(dir / BatchOutputName(i)), BatchLanguageFile(i, shape))
          << BatchOutputName(i);
    }
  }
}

}  // namespace
}  // namespace mivota::test
