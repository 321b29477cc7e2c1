// Two compiler runs writing the same language files at once: whoever reads an output at any
// moment finds it as it was or complete, and both runs succeed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/batch.h"
#include "tests/support/process.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

TEST(ConcurrentRuns, EveryOutputIsAsItWasOrComplete) {
  const BatchShape shape{20, 100};
  constexpr int kSources = 300;  // the progress lines of a run fit the pipe: no run waits on us
  const std::string old = "the language file of an earlier run";
  for (int round = 0; round < 6; ++round) {
    // Every other round without unnamed files: the new files then have hidden temporary names.
    const bool hidden_names = round % 2 == 1;
    SCOPED_TRACE("round " + std::to_string(round) + (hidden_names ? ", hidden names" : ""));
    TempDir dir;
    WriteBatch(dir.path(), kSources, shape);
    for (int i = 0; i < kSources; i += 2) WriteFile(dir / BatchOutputName(i), old);

    Child first(ProgramIn(dir.path(), {"*.TXT"}), {.without_unnamed_files = hidden_names});
    Child second(ProgramIn(dir.path(), {"*.TXT"}), {.without_unnamed_files = hidden_names});
    std::vector<std::string> torn;
    for (int pass = 0; pass < 3; ++pass) {
      for (int i = 0; i < kSources; ++i) {
        const auto bytes = ReadFile(dir / BatchOutputName(i));
        const bool as_it_was = i % 2 == 0 ? bytes == old : !bytes.has_value();
        if (!as_it_was && bytes != BatchLanguageFile(i, shape)) torn.push_back(BatchOutputName(i));
      }
    }
    const Child::Exit a = first.Wait(), b = second.Wait();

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
