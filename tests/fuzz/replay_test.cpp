// Replays the seeds and every saved finding of the compile_source fuzz target through its checks,
// so that a fixed finding stays fixed in every build, sanitizers included.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/compile_source_check.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

TEST(CompileSourceReplay, SeedsAndFindingsPassTheChecks) {
  int replayed = 0;
  for (const char* dir : {"fuzz/corpus/compile_source", "fuzz/regressions/compile_source"}) {
    const std::string path = std::string(MIVOTA_SOURCE_DIR) + "/" + dir;
    for (const std::string& name : ListDir(path)) {
      const auto bytes = ReadFile(path + "/" + name);
      ASSERT_TRUE(bytes.has_value()) << path << "/" << name;
      EXPECT_EQ(fuzz::CheckCompileSource(*bytes), "") << dir << "/" << name;
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << "no seeds found below " << MIVOTA_SOURCE_DIR;
}

}  // namespace
}  // namespace mivota::test
