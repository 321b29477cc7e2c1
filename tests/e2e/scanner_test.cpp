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

std::string Writes(std::string_view output_name) {
  return Reading() + Marked("Writing file " + std::string(output_name));
}

// The output name of a source without a program name begins with ".": it shows what was read,
// and the file is refused.
std::string Refused(std::string_view output_name) {
  return Writes(output_name) + Marked("Couldn't write languagefile.");
}

bool EndsWithWritingLine(const std::string& out) {
  const std::size_t last = out.rfind("\r\n", out.size() - 3);
  return last != std::string::npos && out.compare(last + 2, 15, "\xFE Writing file ") == 0;
}

struct Case {
  const char* what;
  std::string source;
  std::string out;
};

void ExpectRuns(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run = CompileSource(c.source);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, EndsWithWritingLine(c.out) ? 0 : 1);
    EXPECT_BYTES(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
}

// The other rows of these tables are golden cases (tests/cases/compiler/scanner); these stay here
// while a program name that is empty, and so an output name that begins with ".", is a question of
// the writer's refusals. The output name shows which keyword lines were read and what their values
// were.
TEST(Scanner, LineEndsAndTheEndOfTheFile) {
  ExpectRuns({
      {"LF only: one line, the rest is its remark", "LANGID: \"l\"\nbad\nPROGNAME: p\n",
       Refused(".L")},
  });
}

TEST(Scanner, TagAndQuotedValue) {
  ExpectRuns({
      {"empty value", "LANGID: \"l\"\r\nPROGNAME: \"\"\r\n", Refused(".L")},
  });
}

TEST(Scanner, ZeroBytesAreOrdinaryBytesOfTheValue) {
  TempDir dir;
  WriteFile(dir / "src.txt",
            "PROGNAME: \"p\"\r\nLANGID: \"l\"\r\nENTER: \"a\0b\"\r\nBRACKRIGHTX \"r\"\r\n"s);
  const RunResult run = RunMivotac(dir.path(), {"src.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out, Banner() + Marked("Reading file src.txt") + Marked("Writing file P.L"));
  const auto file = ReadFile(dir / "P.L");
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), 78u);
  EXPECT_BYTES(file->substr(55, 4),
               "\x03"
               "a\0b"s);        // Enter
  EXPECT_EQ((*file)[53], 'r');  // BrackRight, from a tag cut to ten bytes
}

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
