// Memory running out, through mivotac_failing_alloc: a copy of the compiler whose allocations fail
// from the N-th one on. Whatever allocation fails, the run ends with the one line
// "Runtime error 203" and exit status 203, writes no language file for the source in progress,
// and leaves those of the sources before it complete. Memory stays exhausted after the first
// failure, so a report that allocated would end in std::terminate instead.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/batch.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

TEST(OutOfMemory, EveryFailingAllocationEndsWithRuntimeError203) {
  constexpr int kSources = 3;
  const BatchShape shape{5, 10};  // five string entries per source
  const std::string old = "the language file of an earlier run";
  std::string complete_run = Banner();
  for (int i = 0; i < kSources; ++i) {
    complete_run += Marked("Reading file " + BatchSourceName(i));
    complete_run += Marked("Writing file " + BatchOutputName(i));
  }
  const std::string runtime_error = "Runtime error 203\r\n";

  std::set<int> failed_in_source;  // the sources in progress when an allocation failed
  for (int n = 0;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    ASSERT_LT(n, 10000) << "the run never completes";
    TempDir dir;
    WriteBatch(dir.path(), kSources, shape);
    for (int i = 0; i < kSources; ++i) WriteFile(dir / BatchOutputName(i), old);

    RunOptions options;
    options.argv = {MIVOTAC_FAILING_ALLOC_PATH, "*.TXT"};
    options.cwd = dir.path();
    options.extra_env = {"MIVOTA_FAIL_ALLOCATION=" + std::to_string(n)};
    const RunResult run = test::Run(options);
    EXPECT_EQ(run.err, "");
    if (run.status == 0) {
      EXPECT_BYTES(run.out, complete_run);
      for (int i = 0; i < kSources; ++i) {
        EXPECT_EQ(ReadFile(dir / BatchOutputName(i)), BatchLanguageFile(i, shape));
      }
      break;
    }

    ASSERT_EQ(run.status, 203) << "signal " << run.signal << "\n" << run.out;
    ASSERT_TRUE(run.out.ends_with(runtime_error)) << run.out;
    const std::string before = run.out.substr(0, run.out.size() - runtime_error.size());
    ASSERT_TRUE(complete_run.starts_with(before) && (before.empty() || before.ends_with("\n")))
        << "not whole lines of a complete run:\n"
        << run.out;
    int in_progress = -1;
    for (std::size_t at = before.find("Reading file "); at != std::string::npos;
         at = before.find("Reading file ", at + 1)) {
      ++in_progress;
    }
    failed_in_source.insert(in_progress);
    EXPECT_EQ(ListDir(dir.path()).size(), 2u * kSources) << "a file was left behind";
    for (int i = 0; i < kSources; ++i) {
      const auto bytes = ReadFile(dir / BatchOutputName(i));
      if (i < in_progress) {
        EXPECT_EQ(bytes, BatchLanguageFile(i, shape)) << BatchOutputName(i);
      } else {
        EXPECT_EQ(bytes, old) << BatchOutputName(i);
      }
    }
  }
  for (int i = 0; i < kSources; ++i) {
    EXPECT_TRUE(failed_in_source.contains(i)) << "no allocation failed in " << BatchSourceName(i);
  }
}

}  // namespace
}  // namespace mivota::test
