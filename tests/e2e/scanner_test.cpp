// The line scanner end to end: how real source files are cut into lines, split into tag and
// quoted value, and which line number an error reports.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace mivota::test {
namespace {

using namespace std::string_literals;

// Compiles `source` as the one file "src.txt" of a fresh directory.
RunResult CompileSource(std::string_view source) {
  TempDir dir;
  WriteFile(dir / "src.txt", source);
  return RunMivotac(dir.path(), {"src.txt"});
}

std::string Reading() { return Banner() + Marked("Reading file src.txt"); }

// Whatever bytes a source holds, the run ends with a message of the catalogue.
TEST(Scanner, BinaryGarbageEndsWithACatalogueMessage) {
  const std::vector<std::string> catalogue = {
      "Missing \" in line #",
      "Unrecognised info on line #",
      "Illegal StringTag in line #",
      "Missing argument in line #",
      "Unknown indentifier in line #",
      "Couldn't write languagefile.",
      "Writing file ",
  };
  std::mt19937 random(20261222);
  for (int round = 0; round < 24; ++round) {
    std::string source(16 + random() % 3000, '\0');
    for (char& c : source) c = static_cast<char>(random());
    if (round % 3 == 0) source[0] = '1';  // get past the quote check now and then
    if (round % 3 == 0) source.replace(1, 4, ": \"%");
    SCOPED_TRACE(round);
    const RunResult run = CompileSource(source);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(run.out.starts_with(Reading())) << HexDiff(Reading(), run.out);
    // The last marked line is the message; only a caret report (two lines) may follow it.
    const std::size_t mark = run.out.rfind("\r\n\xFE ");
    ASSERT_NE(mark, std::string::npos);
    const std::string rest = run.out.substr(mark + 4);
    bool known = false;
    for (const std::string& text : catalogue) known = known || rest.starts_with(text);
    EXPECT_TRUE(known) << HexDiff("", rest);
    EXPECT_EQ(run.status, rest.starts_with("Writing file ") ? 0 : 1);
  }
}

TEST(Scanner, GiantLineIsReadInFlatMemory) {
  // One line of 1 GiB zero bytes, made sparse, so it costs no disk space.
  TempDir dir;
  const std::string path = dir / "src.txt";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const bool made = ::ftruncate(fd, off_t{1} << 30) == 0;
  ::close(fd);
  if (!made) GTEST_SKIP() << "this file system cannot make a 1 GiB sparse file";

  const RunResult run = RunMivotac(dir.path(), {"src.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_BYTES(run.out, Reading() + Marked("Missing \" in line #1"));
  rusage usage{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "peak resident set of the run in KiB";
}

}  // namespace
}  // namespace mivota::test
