// The replacement of language files end to end: what the compiler refuses to write, and that a
// failed write leaves neither a half-written file nor a temporary one behind, on either way of
// making the new file. What it writes for plain sources is checked by golden cases
// (tests/cases/compiler/language-file).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/language_bytes.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

using Names = std::vector<std::string>;

const std::vector<std::string> kExampleLines = {"PROGNAME: \"edit\"", "LANGID: \"eng\"",
                                                "1: \"Yes\"", "3: \"Cancel\""};

// The language file of kExampleLines, 97 bytes.
std::string ExampleFile() {
  return HeaderBytes({"\4EDIT\0\0\0\0"sv, "\3ENG"sv, "\0\0\0\0\0\0\0\0"sv,
                      "\0\0\0\0\0\0\0\0\0\0\0"sv, "\x02\0"sv}) +
         "\x01\x00\x00\x00\x03"  // Id 1, Offset 0, Length 3
         "\x03\x00\x03\x00\x06"  // Id 3, Offset 3, Length 6
         "YesCancel"s;
}

// The console of a run over LANG.TXT that writes, or fails to write, EDIT.ENG.
std::string ConsoleFor(std::string_view output, std::optional<std::string_view> failure) {
  std::string out =
      Banner() + Marked("Reading file LANG.TXT") + Marked("Writing file "s.append(output));
  if (failure) out += Marked(*failure);
  return out;
}

bool IsRoot() { return ::geteuid() == 0; }

RunOptions CompileOptions(const TempDir& dir, const std::string& arg,
                          std::optional<long> file_size_limit = std::nullopt,
                          bool unprivileged = false, NewFile new_file = NewFile::kUnnamed,
                          std::vector<std::string> faults = {}) {
  RunOptions run;
  run.argv = {MIVOTAC_PATH, arg};
  run.cwd = dir.path();
  run.file_size_limit = file_size_limit;
  if (unprivileged && IsRoot()) run.uid = 65534;
  for (std::string& fault : FaultsFor(new_file)) faults.push_back(std::move(fault));
  AddFaults(run, faults);
  return run;
}

RunResult Compile(const TempDir& dir, const std::string& arg,
                  std::optional<long> file_size_limit = std::nullopt, bool unprivileged = false,
                  NewFile new_file = NewFile::kUnnamed, std::vector<std::string> faults = {}) {
  return Run(CompileOptions(dir, arg, file_size_limit, unprivileged, new_file, std::move(faults)));
}

// The cases of replacing the output run for every way of making the new file.
class Replacement : public testing::TestWithParam<NewFile> {
 protected:
  void SetUp() override {
    if (auto why = WhyNoNewFileAs(GetParam())) GTEST_SKIP() << *why;
  }
  RunResult Compile(const TempDir& dir, const std::string& arg,
                    std::optional<long> file_size_limit = std::nullopt) {
    return test::Compile(dir, arg, file_size_limit, false, GetParam());
  }
  // Raises `signal` in the compiler right before it writes the first byte of a file.
  RunResult CompileWithSignalOnWrite(const TempDir& dir, const std::string& arg, int signal) {
    return test::Compile(dir, arg, std::nullopt, false, GetParam(),
                         {"MIVOTA_FAULT_SIGNAL_ON_WRITE=" + std::to_string(signal)});
  }
  // Raises `signal` in the compiler right after it first blocks the ending signals, before a new
  // file gets its final name.
  RunResult CompileWithSignalOnBlock(const TempDir& dir, const std::string& arg, int signal) {
    return test::Compile(dir, arg, std::nullopt, false, GetParam(),
                         {"MIVOTA_FAULT_SIGNAL_ON_BLOCK=" + std::to_string(signal)});
  }
  // Runs as a user without privileges: as root, as nobody.
  RunResult CompileUnprivileged(const TempDir& dir, const std::string& arg) {
    return test::Compile(dir, arg, std::nullopt, true, GetParam());
  }
};

INSTANTIATE_TEST_SUITE_P(LanguageFile, Replacement,
                         testing::Values(NewFile::kUnnamed, NewFile::kHiddenName,
                                         NewFile::kUnnameable),
                         [](const testing::TestParamInfo<NewFile>& info) {
                           return TestNameOf(info.param);
                         });

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

// Sets the umask of this process (and so of the compiler it starts) for one test.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  ~ScopedUmask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

TEST_P(Replacement, ReplacesALongerFileWithNothingLeftBehindItsEnd) {
  TempDir dir;
  WriteFile(dir / "LANG.TXT", SourceLines(kExampleLines));
  WriteFile(dir / "EDIT.ENG", std::string(4000, '\xAA'));
  const RunResult run = Compile(dir, "LANG.TXT");
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(ReadFile(dir / "EDIT.ENG").value_or(""), ExampleFile());
  EXPECT_EQ(ListDir(dir.path()), (Names{"EDIT.ENG", "LANG.TXT"}));
}

TEST_P(Replacement, LeavesOtherLinksToTheOldFileAsTheyWere) {
  // The new file takes the name whole; the old one is never cut and written over.
  TempDir dir;
  WriteFile(dir / "LANG.TXT", SourceLines(kExampleLines));
  WriteFile(dir / "EDIT.ENG", "old bytes");
  ASSERT_EQ(::link((dir / "EDIT.ENG").c_str(), (dir / "OLD").c_str()), 0);
  const RunResult run = Compile(dir, "LANG.TXT");
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(ReadFile(dir / "EDIT.ENG").value_or(""), ExampleFile());
  EXPECT_EQ(ReadFile(dir / "OLD"), "old bytes");
  EXPECT_EQ(ListDir(dir.path()), (Names{"EDIT.ENG", "LANG.TXT", "OLD"}));
}

TEST(LanguageFile, NeverOverwritesItsOwnSource) {
  const std::string source = SourceLines(kExampleLines);
  enum class Setup { kSourceIsOutput, kSymlinkToSource, kHardLinkToSource, kSourceViaSymlink };
  struct Case {
    const char* what;
    Setup setup;
    std::string arg;
    Names listing;
  } cases[] = {
      {"the source is named like its output", Setup::kSourceIsOutput, "EDIT.ENG", {"EDIT.ENG"}},
      {"the output name is a symbolic link to the source",
       Setup::kSymlinkToSource,
       "LANG.TXT",
       {"EDIT.ENG", "LANG.TXT"}},
      {"the output name is a hard link to the source",
       Setup::kHardLinkToSource,
       "LANG.TXT",
       {"EDIT.ENG", "LANG.TXT"}},
      {"the source is read through a link to the output name",
       Setup::kSourceViaSymlink,
       "LANG.TXT",
       {"EDIT.ENG", "LANG.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    switch (c.setup) {
      case Setup::kSourceIsOutput:
        WriteFile(dir / "EDIT.ENG", source);
        break;
      case Setup::kSymlinkToSource:
        WriteFile(dir / "LANG.TXT", source);
        ASSERT_EQ(::symlink("LANG.TXT", (dir / "EDIT.ENG").c_str()), 0);
        break;
      case Setup::kHardLinkToSource:
        WriteFile(dir / "LANG.TXT", source);
        ASSERT_EQ(::link((dir / "LANG.TXT").c_str(), (dir / "EDIT.ENG").c_str()), 0);
        break;
      case Setup::kSourceViaSymlink:
        WriteFile(dir / "EDIT.ENG", source);
        ASSERT_EQ(::symlink("EDIT.ENG", (dir / "LANG.TXT").c_str()), 0);
        break;
    }
    const RunResult run = Compile(dir, c.arg);
    EXPECT_EQ(run.status, 1);
    EXPECT_BYTES(run.out, Banner() + Marked("Reading file " + c.arg) +
                              Marked("Writing file EDIT.ENG") +
                              Marked("Couldn't write languagefile."));
    EXPECT_EQ(ListDir(dir.path()), c.listing);
    EXPECT_BYTES(ReadFile(dir / "EDIT.ENG").value_or(""), source);
    EXPECT_BYTES(ReadFile(dir / "LANG.TXT").value_or(source), source);
  }
}

// A source for EDIT.ENG with `full` texts of 255 bytes (two text lines each), then `more`.
std::string LargeSource(int full, const std::vector<std::string>& more,
                        const std::string& prog_name = "edit") {
  std::vector<std::string> lines = {"PROGNAME: \"" + prog_name + "\"", "LANGID: \"eng\""};
  int number = 1;
  for (; number <= full; ++number) {
    lines.push_back(std::to_string(number) + ": \"" + std::string(200, 'x') + "\"");
    lines.push_back(std::to_string(number) + ": \"" + std::string(60, 'y') + "\"");
  }
  for (const std::string& text : more) {
    lines.push_back(std::to_string(number++) + ": \"" + text + "\"");
  }
  return SourceLines(lines);
}

TEST(LanguageFile, IsRefusedWhenATextWouldBeginBeyondTheOffsetRange) {
  struct Case {
    const char* what;
    int full;
    std::vector<std::string> more;
  } cases[] = {
      {"259 texts of 255 bytes", 259, {}},
      {"an empty last text at 65,536", 257, {"x", ""}},
      {"every slot full", 500, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "LANG.TXT", LargeSource(c.full, c.more));
    WriteFile(dir / "EDIT.ENG", "old");
    const RunResult run = Compile(dir, "LANG.TXT");
    EXPECT_EQ(run.status, 1);
    EXPECT_BYTES(run.out, ConsoleFor("EDIT.ENG", "Language file too large."));
    EXPECT_EQ(ListDir(dir.path()), (Names{"EDIT.ENG", "LANG.TXT"}));
    EXPECT_BYTES(ReadFile(dir / "EDIT.ENG").value_or(""), "old");
  }
}

TEST(LanguageFile, AcceptsTextsThatBeginAtTheLastOffset) {
  struct Case {
    const char* what;
    int full;
    std::vector<std::string> more;
    std::string last_entry;  // Id, Offset, Length
    std::size_t text_size;
  } cases[] = {
      {"the 258th text of 255 bytes", 258, {}, "\x02\x01\xFF\xFF\xFF"s, 258 * 255},
      {"an empty last text at 65,535", 257, {""}, "\x02\x01\xFF\xFF\x00"s, 257 * 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "LANG.TXT", LargeSource(c.full, c.more));
    const RunResult run = Compile(dir, "LANG.TXT");
    EXPECT_EQ(run.status, 0);
    EXPECT_BYTES(run.out, ConsoleFor("EDIT.ENG", std::nullopt));
    const std::string file = ReadFile(dir / "EDIT.ENG").value_or("");
    const std::size_t index_end = 78 + 5 * 258;
    ASSERT_EQ(file.size(), index_end + c.text_size);
    EXPECT_BYTES(file.substr(index_end - 5, 5), c.last_entry);
    EXPECT_BYTES(file.substr(index_end, 255), std::string(200, 'x') + std::string(55, 'y'));
  }
}

TEST(LanguageFile, RefusalsComeInTheirOrder) {
  // A name that leaves the directory or is hidden, and the source itself, are refused before the
  // size; the size before what stands at the output name.
  struct Case {
    const char* what;
    std::string prog_name;
    std::string arg;
    bool output_is_directory;
    std::string output, message;
  } cases[] = {
      {"too large, with a slash in the name", "a/b", "LANG.TXT", false, "A/B.ENG",
       "Couldn't write languagefile."},
      {"too large, with an empty program name", "", "LANG.TXT", false, ".ENG",
       "Couldn't write languagefile."},
      {"too large, and named like its output", "edit", "EDIT.ENG", false, "EDIT.ENG",
       "Couldn't write languagefile."},
      {"too large, and the output name is a directory", "edit", "LANG.TXT", true, "EDIT.ENG",
       "Language file too large."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "A").c_str(), 0777), 0);
    if (c.output_is_directory) {
      ASSERT_EQ(::mkdir((dir / c.output).c_str(), 0777), 0);
    }
    const std::string source = LargeSource(259, {}, c.prog_name);
    WriteFile(dir / c.arg, source);
    const RunResult run = Compile(dir, c.arg);
    EXPECT_EQ(run.status, 1);
    EXPECT_BYTES(run.out, Banner() + Marked("Reading file " + c.arg) +
                              Marked("Writing file " + c.output) + Marked(c.message));
    EXPECT_EQ(ReadFile(dir / c.arg), source);
    EXPECT_EQ(ListDir(dir / "A"), Names{});
  }
}

// What stands at the output name before the run.
enum class Existing { kOwnerWritableFile, kReadOnlyFile, kDirectory, kFifo, kSocket };

void Prepare(const TempDir& dir, Existing existing) {
  const std::string path = dir / "EDIT.ENG";
  switch (existing) {
    case Existing::kOwnerWritableFile:
      WriteFile(path, "old bytes");
      ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
      break;
    case Existing::kReadOnlyFile:
      WriteFile(path, "old bytes");
      ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
      break;
    case Existing::kDirectory:
      ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);
      break;
    case Existing::kFifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
      break;
    case Existing::kSocket:
      ASSERT_TRUE(MakeSocketFile(path));
      break;
  }
}

TEST_P(Replacement, IsNotWrittenOverWhatCannotBeReplaced) {
  struct Case {
    const char* what;
    Existing existing;
    bool unprivileged;
  } cases[] = {
      {"a read-only file", Existing::kReadOnlyFile, true},
      {"a file only its owner may write", Existing::kOwnerWritableFile, true},
      {"a directory", Existing::kDirectory, false},
      {"a FIFO", Existing::kFifo, false},
      {"a socket", Existing::kSocket, false},
  };
  std::vector<std::string> skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.existing == Existing::kOwnerWritableFile && !IsRoot()) {
      skipped.push_back(std::string(c.what) + ": needs root, to make a file of another user's");
      continue;
    }
    TempDir dir;
    WriteFile(dir / "LANG.TXT", SourceLines(kExampleLines));
    Prepare(dir, c.existing);
    const mode_t before = ModeOf(dir / "EDIT.ENG");
    const RunResult run =
        c.unprivileged ? CompileUnprivileged(dir, "LANG.TXT") : Compile(dir, "LANG.TXT");
    EXPECT_EQ(run.status, 1);
    EXPECT_BYTES(run.out, ConsoleFor("EDIT.ENG", "Couldn't write languagefile."));
    EXPECT_EQ(ListDir(dir.path()), (Names{"EDIT.ENG", "LANG.TXT"}));
    EXPECT_EQ(ModeOf(dir / "EDIT.ENG"), before);
    if (S_ISREG(before)) {
      EXPECT_EQ(ReadFile(dir / "EDIT.ENG"), "old bytes");
    }
    if (S_ISDIR(before)) {
      EXPECT_EQ(ListDir(dir / "EDIT.ENG"), Names{});
    }
  }
  SkipIfRowsSkipped(skipped);
}

TEST_P(Replacement, IsNotWrittenIntoADirectoryWithoutWritePermission) {
  TempDir dir;
  const std::string sub = dir / "sub";
  ASSERT_EQ(::mkdir(sub.c_str(), 0777), 0);
  WriteFile(sub + "/LANG.TXT", SourceLines(kExampleLines));
  WriteFile(sub + "/EDIT.ENG", "old bytes");
  ASSERT_EQ(::chmod((sub + "/EDIT.ENG").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
  const RunResult run = CompileUnprivileged(dir, "sub/LANG.TXT");
  EXPECT_EQ(run.status, 1);
  EXPECT_BYTES(run.out, Banner() + Marked("Reading file LANG.TXT") +
                            Marked("Writing file EDIT.ENG") +
                            Marked("Couldn't write languagefile."));
  EXPECT_EQ(ListDir(sub), (Names{"EDIT.ENG", "LANG.TXT"}));
  EXPECT_EQ(ReadFile(sub + "/EDIT.ENG"), "old bytes");
}

TEST_P(Replacement, AFailedRenameLeavesThePreviousFileAndNoOther) {
  // In a sticky directory only its owner may replace a file, however writable it is: everything
  // is written, and the last step, the rename, fails.
  if (!IsRoot()) GTEST_SKIP() << "needs a file of another user";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
  WriteFile(dir / "LANG.TXT", SourceLines(kExampleLines));
  WriteFile(dir / "EDIT.ENG", "old bytes");
  ASSERT_EQ(::chmod((dir / "EDIT.ENG").c_str(), 0666), 0);
  const RunResult run = CompileUnprivileged(dir, "LANG.TXT");
  EXPECT_EQ(run.status, 1);
  EXPECT_BYTES(run.out, ConsoleFor("EDIT.ENG", "Error writing language file."));
  EXPECT_EQ(ListDir(dir.path()), (Names{"EDIT.ENG", "LANG.TXT"}));
  EXPECT_EQ(ReadFile(dir / "EDIT.ENG"), "old bytes");
}

TEST_P(Replacement, AsRootReplacesAReadOnlyFileAndKeepsItsMode) {
  if (!IsRoot()) GTEST_SKIP() << "needs root";
  TempDir dir;
  WriteFile(dir / "LANG.TXT", SourceLines(kExampleLines));
  Prepare(dir, Existing::kReadOnlyFile);
  const RunResult run = Compile(dir, "LANG.TXT");
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(ReadFile(dir / "EDIT.ENG").value_or(""), ExampleFile());
  EXPECT_EQ(ModeOf(dir / "EDIT.ENG") & 07777, 0444u);
  EXPECT_EQ(ListDir(dir.path()), (Names{"EDIT.ENG", "LANG.TXT"}));
}

TEST_P(Replacement, ReplacingAWritableFileKeepsItsPermissionBits) {
  const ScopedUmask umask(022);
  for (const mode_t mode : {0600u, 0606u, 0660u, 0777u}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    WriteFile(dir / "LANG.TXT", SourceLines(kExampleLines));
    WriteFile(dir / "EDIT.ENG", "old bytes");
    ASSERT_EQ(::chmod((dir / "EDIT.ENG").c_str(), mode), 0);
    const RunResult run = Compile(dir, "LANG.TXT");
    EXPECT_EQ(run.status, 0);
    EXPECT_BYTES(ReadFile(dir / "EDIT.ENG").value_or(""), ExampleFile());
    EXPECT_EQ(ModeOf(dir / "EDIT.ENG"), S_IFREG | mode);
  }
}

TEST_P(Replacement, ReplacingAFileDropsItsSetIdAndStickyBits) {
  // The new file may have another owner than the old one: as root, over a file of nobody's.
  const ScopedUmask umask(022);
  for (const mode_t mode : {04755u, 02755u, 01755u, 07777u, 06644u}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    TempDir dir;
    WriteFile(dir / "LANG.TXT", SourceLines(kExampleLines));
    WriteFile(dir / "EDIT.ENG", "old bytes");
    if (IsRoot()) {
      ASSERT_EQ(::chown((dir / "EDIT.ENG").c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod((dir / "EDIT.ENG").c_str(), mode), 0);
    ASSERT_EQ(ModeOf(dir / "EDIT.ENG") & 07777, mode);
    const RunResult run = Compile(dir, "LANG.TXT");
    EXPECT_EQ(run.status, 0);
    EXPECT_BYTES(ReadFile(dir / "EDIT.ENG").value_or(""), ExampleFile());
    EXPECT_EQ(ModeOf(dir / "EDIT.ENG"), S_IFREG | (mode & 0777));
    EXPECT_EQ(ListDir(dir.path()), (Names{"EDIT.ENG", "LANG.TXT"}));
  }
}

TEST_P(Replacement, ANewFileGetsTheModeOfAPlainCreate) {
  // Nothing at the output name, or a symbolic link of any kind, which is replaced by a plain file
  // while what it points to stays as it was.
  enum class At { kNothing, kLinkToFile, kDanglingLink, kLinkToDirectory, kLinkToFifo };
  for (const mode_t mask : {022u, 027u, 077u, 0u}) {
    for (const At at : {At::kNothing, At::kLinkToFile, At::kDanglingLink, At::kLinkToDirectory,
                        At::kLinkToFifo}) {
      SCOPED_TRACE(testing::Message() << "umask " << mask << ", case " << static_cast<int>(at));
      const ScopedUmask umask(mask);
      TempDir dir;
      WriteFile(dir / "LANG.TXT", SourceLines(kExampleLines));
      Names listing = {"EDIT.ENG", "LANG.TXT"};
      const std::string target = dir / "TARGET";
      switch (at) {
        case At::kNothing:
          break;
        case At::kLinkToFile:
          WriteFile(target, "target bytes");
          break;
        case At::kDanglingLink:
          break;
        case At::kLinkToDirectory:
          ASSERT_EQ(::mkdir(target.c_str(), 0777), 0);
          break;
        case At::kLinkToFifo:
          ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
          break;
      }
      if (at != At::kNothing) {
        ASSERT_EQ(::symlink("TARGET", (dir / "EDIT.ENG").c_str()), 0);
      }
      if (at != At::kNothing && at != At::kDanglingLink) listing.push_back("TARGET");
      const mode_t target_mode = at == At::kNothing || at == At::kDanglingLink ? 0 : ModeOf(target);

      const RunResult run = Compile(dir, "LANG.TXT");
      EXPECT_EQ(run.status, 0);
      EXPECT_BYTES(run.out, ConsoleFor("EDIT.ENG", std::nullopt));
      // A plain file, so that reading it cannot wait on a FIFO.
      ASSERT_EQ(ModeOf(dir / "EDIT.ENG"), S_IFREG | (0666 & ~mask));
      EXPECT_BYTES(ReadFile(dir / "EDIT.ENG").value_or(""), ExampleFile());
      EXPECT_EQ(ListDir(dir.path()), listing);
      if (target_mode != 0) {
        EXPECT_EQ(ModeOf(target), target_mode);
      }
      if (at == At::kLinkToFile) {
        EXPECT_EQ(ReadFile(target), "target bytes");
      }
      if (at == At::kLinkToDirectory) {
        EXPECT_EQ(ListDir(target), Names{});
      }
    }
  }
}

TEST_P(Replacement, AnUnprivilegedRunWritesItsFile) {
  TempDir dir;
  WriteFile(dir / "LANG.TXT", SourceLines(kExampleLines));
  const RunResult run = CompileUnprivileged(dir, "LANG.TXT");
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out, ConsoleFor("EDIT.ENG", std::nullopt));
  EXPECT_BYTES(ReadFile(dir / "EDIT.ENG").value_or(""), ExampleFile());
  EXPECT_EQ(ListDir(dir.path()), (Names{"EDIT.ENG", "LANG.TXT"}));
}

TEST_P(Replacement, AFailedWriteLeavesThePreviousFileAndNoOther) {
  // The example file is 97 bytes: the header to byte 77, the index to 87, the texts to 96.
  struct Case {
    long limit;
    const char* message;
  } cases[] = {
      {0, "Error writing language header."},  {1, "Error writing language header."},
      {77, "Error writing language header."}, {78, "Error writing index."},
      {82, "Error writing index."},           {87, "Error writing index."},
      {88, "Error writing language file."},   {96, "Error writing language file."},
  };
  for (const Case& c : cases) {
    for (const bool previous : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << "limit " << c.limit << (previous ? ", previous file" : ""));
      TempDir dir;
      WriteFile(dir / "LANG.TXT", SourceLines(kExampleLines));
      Names listing = {"LANG.TXT"};
      if (previous) {
        WriteFile(dir / "EDIT.ENG", std::string(300, 'o'));
        listing.insert(listing.begin(), "EDIT.ENG");
      }
      const RunResult run = Compile(dir, "LANG.TXT", c.limit);
      EXPECT_EQ(run.status, 1);
      EXPECT_BYTES(run.out, ConsoleFor("EDIT.ENG", c.message));
      EXPECT_EQ(ListDir(dir.path()), listing);
      if (previous) {
        EXPECT_EQ(ReadFile(dir / "EDIT.ENG"), std::string(300, 'o'));
      }
    }
  }
}

TEST_P(Replacement, ARunEndedWhileWritingLeavesThePreviousFileAndNoOther) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    // A killed run can leave a file only it could have removed, unless the file has no name.
    if (signal == SIGKILL && GetParam() == NewFile::kHiddenName) continue;
    SCOPED_TRACE(testing::Message() << "signal " << signal);
    TempDir dir;
    WriteFile(dir / "LANG.TXT", SourceLines(kExampleLines));
    WriteFile(dir / "EDIT.ENG", "old bytes");
    const RunResult run = CompileWithSignalOnWrite(dir, "LANG.TXT", signal);
    EXPECT_EQ(run.signal, signal);
    EXPECT_BYTES(run.out, ConsoleFor("EDIT.ENG", std::nullopt));
    EXPECT_EQ(ListDir(dir.path()), (Names{"EDIT.ENG", "LANG.TXT"}));
    EXPECT_EQ(ReadFile(dir / "EDIT.ENG"), "old bytes");
  }
}

TEST_P(Replacement, ARunEndedBeforeTheNewFileIsNamedLeavesNoNewFile) {
  // The signal comes while it is held: the file is complete but not yet under its name. Signals
  // are held wherever the file has a temporary name before its final one: when it replaces an
  // old file, and whenever it has a hidden name. An unnamed file linked straight to its name has
  // no other and is not held; a signal around that link is tested with the batches.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (const bool previous : {false, true}) {
      if (!previous && GetParam() == NewFile::kUnnamed) continue;
      SCOPED_TRACE(testing::Message() << "signal " << signal << (previous ? ", old file" : ""));
      TempDir dir;
      WriteFile(dir / "LANG.TXT", SourceLines(kExampleLines));
      Names listing = {"LANG.TXT"};
      if (previous) {
        WriteFile(dir / "EDIT.ENG", "old bytes");
        listing.insert(listing.begin(), "EDIT.ENG");
      }
      const RunResult run = CompileWithSignalOnBlock(dir, "LANG.TXT", signal);
      EXPECT_EQ(run.signal, signal);
      EXPECT_BYTES(run.out, ConsoleFor("EDIT.ENG", std::nullopt));
      EXPECT_EQ(ListDir(dir.path()), listing);
      if (previous) {
        EXPECT_EQ(ReadFile(dir / "EDIT.ENG"), "old bytes");
      }
    }
  }
}

TEST_P(Replacement, ARunThatIgnoresHangUpsWritesItsFileThoughOneComes) {
  TempDir dir;
  WriteFile(dir / "LANG.TXT", SourceLines(kExampleLines));
  RunOptions options = CompileOptions(dir, "LANG.TXT", std::nullopt, false, GetParam(),
                                      {"MIVOTA_FAULT_SIGNAL_ON_WRITE=" + std::to_string(SIGHUP)});
  options.ignored_signals = {SIGHUP};  // as under a parent that ignores hang-ups
  const RunResult run = test::Run(options);
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out, ConsoleFor("EDIT.ENG", std::nullopt));
  EXPECT_BYTES(ReadFile(dir / "EDIT.ENG").value_or(""), ExampleFile());
  EXPECT_EQ(ListDir(dir.path()), (Names{"EDIT.ENG", "LANG.TXT"}));
}

TEST_P(Replacement, IsWrittenWhenTheSizeLimitJustHoldsIt) {
  TempDir dir;
  WriteFile(dir / "LANG.TXT", SourceLines(kExampleLines));
  WriteFile(dir / "EDIT.ENG", std::string(300, 'o'));
  const RunResult run = Compile(dir, "LANG.TXT", 97);
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out, ConsoleFor("EDIT.ENG", std::nullopt));
  EXPECT_BYTES(ReadFile(dir / "EDIT.ENG").value_or(""), ExampleFile());
  EXPECT_EQ(ListDir(dir.path()), (Names{"EDIT.ENG", "LANG.TXT"}));
}

// The calls that gave new files their names in a run with `faults`, as the preloaded module
// recorded them ("tmpfile", "linkat NEW", "renameat OLD NEW"), with the random part of each
// temporary name as "*".
std::vector<std::string> NamingCalls(const TempDir& dir, const std::string& arg,
                                     std::vector<std::string> faults, RunResult& run) {
  TempDir record;
  faults.push_back("MIVOTA_RECORD_NAMING=" + record / "calls");
  run = Compile(dir, arg, std::nullopt, false, NewFile::kUnnamed, std::move(faults));
  const std::regex random_part("(\\.[^ ]+\\.)[0-9a-f]{12}\\b");
  std::istringstream lines(ReadFile(record / "calls").value_or(""));
  std::vector<std::string> calls;
  for (std::string line; std::getline(lines, line);) {
    calls.push_back(std::regex_replace(line, random_part, "$1*"));
  }
  return calls;
}

TEST(LanguageFile, ANewFileIsLinkedStraightToItsNameAndAnOldOneReplacedByARename) {
  // Unnamed files, and the module that refuses them or their naming.
  if (auto why = WhyNoNewFileAs(NewFile::kUnnameable)) GTEST_SKIP() << *why;
  // A file linked to its final name is finished; one that replaces another needs a temporary name
  // and the rename, so that the old one stands until the new one is complete.
  enum class At { kNothing, kFile, kSymlink };
  struct Case {
    const char* what;
    At at;
    std::vector<std::string> faults;
    std::vector<std::string> calls;
  } cases[] = {
      {"nothing at the name", At::kNothing, {}, {"tmpfile", "linkat EDIT.ENG"}},
      {"an old file",
       At::kFile,
       {},
       {"tmpfile", "linkat .EDIT.ENG.*", "renameat .EDIT.ENG.* EDIT.ENG"}},
      {"a symbolic link",
       At::kSymlink,
       {},
       {"tmpfile", "linkat .EDIT.ENG.*", "renameat .EDIT.ENG.* EDIT.ENG"}},
      {"a file made at the name just before the link",
       At::kNothing,
       {"MIVOTA_FAULT_NAME_TAKEN=1"},
       {"tmpfile", "linkat .EDIT.ENG.*", "renameat .EDIT.ENG.* EDIT.ENG"}},
      {"linked through /proc",
       At::kNothing,
       {"MIVOTA_FAULT_NO_LINK_BY_FD=1"},
       {"tmpfile", "linkat EDIT.ENG"}},
      {"an old file, linked through /proc",
       At::kFile,
       {"MIVOTA_FAULT_NO_LINK_BY_FD=1"},
       {"tmpfile", "linkat .EDIT.ENG.*", "renameat .EDIT.ENG.* EDIT.ENG"}},
      {"no unnamed files",
       At::kNothing,
       {"MIVOTA_FAULT_NO_TMPFILE=1"},
       {"renameat .EDIT.ENG.* EDIT.ENG"}},
      {"unnamed files that cannot be named",
       At::kNothing,
       {"MIVOTA_FAULT_NO_LINK_BY_FD=1", "MIVOTA_FAULT_NO_PROC=1"},
       {"tmpfile", "renameat .EDIT.ENG.* EDIT.ENG"}},
      {"an old file, and unnamed files that cannot be named",
       At::kFile,
       {"MIVOTA_FAULT_NO_LINK_BY_FD=1", "MIVOTA_FAULT_NO_PROC=1"},
       {"tmpfile", "renameat .EDIT.ENG.* EDIT.ENG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "LANG.TXT", SourceLines(kExampleLines));
    Names listing = {"EDIT.ENG", "LANG.TXT"};
    if (c.at == At::kFile) WriteFile(dir / "EDIT.ENG", std::string(300, 'o'));
    if (c.at == At::kSymlink) {
      ASSERT_EQ(::symlink("TARGET", (dir / "EDIT.ENG").c_str()), 0);
      WriteFile(dir / "TARGET", "target bytes");
      listing.push_back("TARGET");
    }
    RunResult run;
    EXPECT_EQ(NamingCalls(dir, "LANG.TXT", c.faults, run), c.calls);
    EXPECT_EQ(run.status, 0);
    EXPECT_BYTES(run.out, ConsoleFor("EDIT.ENG", std::nullopt));
    EXPECT_BYTES(ReadFile(dir / "EDIT.ENG").value_or(""), ExampleFile());
    EXPECT_EQ(ListDir(dir.path()), listing);
    if (c.at == At::kSymlink) {
      EXPECT_EQ(ReadFile(dir / "TARGET"), "target bytes");
    }
  }
}

TEST(LanguageFile, AFileAtTheFirstHiddenNameIsLeftAlone) {
  // Without unnamed files, the new file is made under a hidden name, which must be a name of its
  // own: a file that stands there already (planted by another user of the directory, or left by
  // a run that was killed) is neither written nor renamed, and another name is taken.
  if (auto why = WhyNoNewFileAs(NewFile::kHiddenName)) GTEST_SKIP() << *why;
  TempDir dir;
  WriteFile(dir / "LANG.TXT", SourceLines(kExampleLines));
  const RunResult run = Compile(dir, "LANG.TXT", std::nullopt, false, NewFile::kHiddenName,
                                {"MIVOTA_FAULT_HIDDEN_NAME_TAKEN=1"});
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out, ConsoleFor("EDIT.ENG", std::nullopt));
  EXPECT_BYTES(ReadFile(dir / "EDIT.ENG").value_or(""), ExampleFile());
  const Names listing = ListDir(dir.path());
  ASSERT_EQ(listing.size(), 3u) << testing::PrintToString(listing);
  EXPECT_EQ(listing[2], "LANG.TXT");
  EXPECT_EQ(listing[1], "EDIT.ENG");
  EXPECT_TRUE(listing[0].starts_with(".EDIT.ENG.")) << listing[0];
  EXPECT_EQ(ReadFile(dir / listing[0]), "planted\n");
}

TEST(LanguageFile, UnnamedFilesThatCannotBeNamedAreNotTriedAgainInTheRun) {
  // Unnamed files, and the module that refuses them or their naming.
  if (auto why = WhyNoNewFileAs(NewFile::kUnnameable)) GTEST_SKIP() << *why;
  // The first output finds that its unnamed file cannot be named and writes its bytes again under
  // a hidden name; the others go straight to hidden names.
  TempDir dir;
  Names listing;
  std::string console = Banner();
  std::vector<std::string> expected_calls = {"tmpfile"};
  for (const std::string prog : {"A", "B", "C"}) {
    WriteFile(dir / prog + ".TXT",
              SourceLines({"PROGNAME: \"" + prog + "\"", "LANGID: \"eng\"", "1: \"Yes\""}));
    console += Marked("Reading file " + prog + ".TXT") + Marked("Writing file " + prog + ".ENG");
    listing.insert(listing.end(), {prog + ".ENG", prog + ".TXT"});
    expected_calls.push_back("renameat ." + prog + ".ENG.* " + prog + ".ENG");
  }
  WriteFile(dir / "B.ENG", "old bytes");
  RunResult run;
  EXPECT_EQ(
      NamingCalls(dir, "?.TXT", {"MIVOTA_FAULT_NO_LINK_BY_FD=1", "MIVOTA_FAULT_NO_PROC=1"}, run),
      expected_calls);
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out, console);
  EXPECT_EQ(ListDir(dir.path()), listing);
  for (const std::string prog : {"A", "B", "C"}) {
    const std::string file = ReadFile(dir / prog + ".ENG").value_or("");
    ASSERT_EQ(file.size(), 78u + 5u + 3u) << prog;
    EXPECT_BYTES(file.substr(34, 2), "\x01" + prog);
    EXPECT_BYTES(file.substr(78), "\x01\x00\x00\x00\x03Yes"s);
  }
}

}  // namespace
}  // namespace mivota::test
