// The version a build declares reaches the programs that ask for it.
#include <string>

#include <gtest/gtest.h>

#include "mivota/version.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

std::string Dotted(int major, int minor, int patch) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// <mivota/version.h> spells the same version in numbers and as a string, and `mivota --version`
// begins with that string: "mivota 1.0.0".
TEST(Version, HeaderAndCommandAgree) {
  const std::string version =
      Dotted(MIVOTA_VERSION_MAJOR, MIVOTA_VERSION_MINOR, MIVOTA_VERSION_PATCH);
  EXPECT_EQ(std::string(MIVOTA_VERSION_STRING), version);

  TempDir dir;
  const RunResult result = RunMivota(dir.path(), {"--version"});
  EXPECT_EQ(result.status, 0);
  EXPECT_BYTES(result.out.substr(0, result.out.find('\n') + 1), "mivota " + version + "\n");
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace mivota::test
