// A batch end to end where one run meets many outputs: the directory, the mode of new files and
// the way of naming them are worked out once per run, so every later output must still get what
// it would get alone. Sources that span several blocks or end on a block's edge read in full.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "langdata/language_file.h"
#include "langdata/record.h"
#include "source/byte_source.h"
#include "source/reader.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

std::string Source(std::string_view prog, std::string_view text) {
  return "LANGID: \"x\"\r\nPROGNAME: \"" + std::string(prog) + "\"\r\n1: \"" + std::string(text) +
         "\"\r\n";
}

// The language file of `source` as the library builds it in memory.
std::string Compiled(const std::string& source) {
  LanguageRecord record;
  MemorySource bytes(source);
  EXPECT_FALSE(ReadSource(bytes, record).has_value());
  std::vector<std::uint8_t> image;
  EXPECT_FALSE(BuildLanguageFile(record, image).has_value());
  FreeStringTable(record);
  return std::string(image.begin(), image.end());
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

TEST(BatchReplace, EveryOutputKeepsItsOwnModeOrGetsANewOnesMode) {
  TempDir dir;
  struct Case {
    const char* prog;
    mode_t before;  // 0: no file, 1: a symbolic link
  };
  const std::vector<Case> cases = {{"a", NewFileMode()}, {"b", 0600},         {"c", 0}, {"d", 1},
                                   {"e", 0640},          {"f", NewFileMode()}};
  for (const Case& c : cases) {
    const std::string output = dir / (std::string(1, static_cast<char>(c.prog[0] - 0x20)) + ".X");
    WriteFile(dir / (std::string(c.prog) + ".TXT"), Source(c.prog, c.prog));
    if (c.before == 1) {
      ASSERT_EQ(::symlink("elsewhere", output.c_str()), 0);
    } else if (c.before != 0) {
      WriteFile(output, "old");
      ASSERT_EQ(::chmod(output.c_str(), c.before), 0);
    }
  }
  const RunResult run = RunMivotac(dir.path(), {"*.TXT"});
  ASSERT_EQ(run.status, 0) << run.out;
  for (const Case& c : cases) {
    const std::string output = dir / (std::string(1, static_cast<char>(c.prog[0] - 0x20)) + ".X");
    const mode_t mode = ModeOf(output);
    EXPECT_TRUE(S_ISREG(mode)) << output;
    const mode_t expected = c.before <= 1 ? NewFileMode() : c.before;
    EXPECT_EQ(mode & 07777, expected) << output;
    EXPECT_BYTES(ReadFile(output).value_or(""), Compiled(Source(c.prog, c.prog)));
  }
}

TEST(BatchReplace, AnOutputThatLinksToItsSourceStopsTheBatchThere) {
  TempDir dir;
  WriteFile(dir / "A.TXT", Source("a", "first"));
  WriteFile(dir / "B.TXT", Source("b", "second"));
  WriteFile(dir / "C.TXT", Source("c", "third"));
  ASSERT_EQ(::symlink("B.TXT", (dir / "B.X").c_str()), 0);
  const RunResult run = RunMivotac(dir.path(), {"*.TXT"});
  EXPECT_EQ(run.status, 1);
  EXPECT_BYTES(run.out, Banner() + Marked("Reading file A.TXT") + Marked("Writing file A.X") +
                            Marked("Reading file B.TXT") + Marked("Writing file B.X") +
                            Marked("Couldn't write languagefile."));
  EXPECT_BYTES(ReadFile(dir / "B.TXT").value_or(""), Source("b", "second"));
  EXPECT_TRUE(ReadFile(dir / "A.X").has_value());
  EXPECT_FALSE(ReadFile(dir / "C.X").has_value());
}

TEST(BatchReplace, WithoutPrivilegesEveryOutputIsNamedAndNoTemporaryStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the compiler as another user";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  for (const char* prog : {"a", "b", "c"}) {
    WriteFile(dir / (std::string(prog) + ".TXT"), Source(prog, prog));
  }
  RunOptions options;
  options.argv = {MIVOTAC_PATH, "*.TXT"};
  options.cwd = dir.path();
  options.uid = 65534;
  const RunResult run = mivota::test::Run(options);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(ListDir(dir.path()),
            (std::vector<std::string>{"A.X", "B.X", "C.X", "a.TXT", "b.TXT", "c.TXT"}));
}

TEST(BatchReplace, SourcesOnAndAcrossBlockEdgesAreReadInFull) {
  TempDir dir;
  // Comment lines fill the source up to `size`, with a text line at its very end.
  for (const std::size_t size : {65535u, 65536u, 65537u, 3u * 65536u}) {
    std::string source = "LANGID: \"x\"\r\nPROGNAME: \"p\"\r\n";
    const std::string last = "7: \"end\"\r\n";
    for (std::size_t left = size - source.size() - last.size(); left > 0;
         left = size - source.size() - last.size()) {
      if (left >= 3) {
        source += std::string(std::min<std::size_t>(60, left - 2), ';') + "\r\n";
      } else {
        source += left == 2 ? "\r\n" : "\r";  // an empty line
      }
    }
    source += last;
    ASSERT_EQ(source.size(), size);
    WriteFile(dir / "P.TXT", source);
    const RunResult run = RunMivotac(dir.path(), {"P.TXT"});
    ASSERT_EQ(run.status, 0) << size << run.out;
    EXPECT_BYTES(ReadFile(dir / "P.X").value_or(""), Compiled(source));
  }
}

}  // namespace
}  // namespace mivota::test
