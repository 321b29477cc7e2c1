// Where the mivota commands write, end to end: every file goes through the compiler's
// replacement code (a name the command derives is looked at without following a link; a path the
// user names with -o may be a FIFO or a device, written directly), and standard output that is
// full, closed or out of memory ends every command with its report and status 1.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/process.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

const std::string kSource =
    "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n1: \"Save the file %s?\"\r\n1+ \"yn\"\r\n"
    "2: \"Quit\"\r\n";

// A directory with the language file EDIT.ENG of kSource and the source itself as S.TXT.
void MakeInputs(const TempDir& dir) {
  WriteFile(dir / "S.TXT", kSource);
  ASSERT_EQ(RunMivotac(dir.path(), {"S.TXT"}).status, 0);
}

// Everything below `dir`, by relative path: a regular file as its bytes, a link as "-> " and its
// text, a directory as "dir", anything else as "other".
std::map<std::string, std::string> Tree(const std::string& dir) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().lexically_relative(dir).string();
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      tree[path] = "-> " + std::filesystem::read_symlink(it->path(), ec).string();
    } else if (S_ISREG(st.st_mode)) {
      tree[path] = ReadFile(it->path()).value_or("(unreadable)");
    } else if (S_ISDIR(st.st_mode)) {
      tree[path] = "dir";
    } else {
      tree[path] = "other";
    }
  }
  return tree;
}

// A FIFO with a reader that takes what is written into it, open while it lives.
class ReadFifo {
 public:
  explicit ReadFifo(const std::string& path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0);
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ReadFifo(const ReadFifo&) = delete;
  ReadFifo& operator=(const ReadFifo&) = delete;
  ~ReadFifo() { ::close(fd_); }
  std::string Bytes() {
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

 private:
  int fd_ = -1;
};

// What a row finds before the run, in the directory of the case (which holds S.TXT, EDIT.ENG
// and its dumps DUMP.TXT and DUMP.json, made before).
enum class Plant {
  kNothing,
  kLinkAtDump,       // out/EDIT.ENG.TXT (or .json) a link to ../VICTIM
  kFifoAtDump,       // out/EDIT.ENG.TXT a FIFO that no one reads
  kSocketAtDump,     // out/EDIT.ENG.TXT a socket
  kDirectoryAtDump,  // out/EDIT.ENG.TXT a directory
  kOldDump,          // out/EDIT.ENG.TXT a file "old", mode 0644
  kReadOnlyDump,     // out/EDIT.ENG.TXT a file "old", mode 0444
  kSecondInput,      // sub/EDIT.ENG, a copy of EDIT.ENG
  kOldOut,           // OUT a file "old"
  kLinkAtOut,        // OUT a link to VICTIM
  kReadFifoAtOut,    // OUT a FIFO that the test reads
  kDirectoryAtOut,   // OUT a directory
};

enum class User { kAnyone, kRoot, kNobody };

struct Row {
  const char* what;
  std::vector<std::string> args;
  Plant plant;
  int status;
  std::string err;
  // What is below the directory afterwards, besides the inputs; "DUMP.TXT", "DUMP.json" and
  // "UTF8" stand for the dumps and the conversion of S.TXT to UTF-8.
  std::map<std::string, std::string> after;
  std::optional<long> file_size_limit = std::nullopt;
  User user = User::kAnyone;
};

std::vector<Row> Rows() {
  const std::string derived_fifo =
      "out/EDIT.ENG.TXT: error: cannot be replaced: it is a FIFO, not a regular file that may be "
      "written\n";
  return {
      {"dump -d: a link at the derived name is replaced, never followed",
       {"dump", "-d", "out", "EDIT.ENG"},
       Plant::kLinkAtDump,
       0,
       "",
       {{"out", "dir"}, {"out/EDIT.ENG.TXT", "DUMP.TXT"}, {"VICTIM", "victim"}}},
      {"dump --json -d: the same for a JSON dump",
       {"dump", "--json", "-d", "out", "EDIT.ENG"},
       Plant::kLinkAtDump,
       0,
       "",
       {{"out", "dir"}, {"out/EDIT.ENG.json", "DUMP.json"}, {"VICTIM", "victim"}}},
      {"dump -d: a FIFO at the derived name is refused, not waited on",
       {"dump", "-d", "out", "EDIT.ENG"},
       Plant::kFifoAtDump,
       1,
       derived_fifo,
       {{"out", "dir"}, {"out/EDIT.ENG.TXT", "other"}}},
      {"dump -d: a socket there is refused",
       {"dump", "-d", "out", "EDIT.ENG"},
       Plant::kSocketAtDump,
       1,
       "out/EDIT.ENG.TXT: error: cannot be replaced: it is a socket, not a regular file that may "
       "be written\n",
       {{"out", "dir"}, {"out/EDIT.ENG.TXT", "other"}}},
      {"dump -d: a directory there is refused",
       {"dump", "-d", "out", "EDIT.ENG"},
       Plant::kDirectoryAtDump,
       1,
       "mivota: out/EDIT.ENG.TXT: cannot write: Is a directory\n",
       {{"out", "dir"}, {"out/EDIT.ENG.TXT", "dir"}}},
      {"dump -d: a read-only file there is refused, as nobody",
       {"dump", "-d", "out", "EDIT.ENG"},
       Plant::kReadOnlyDump,
       1,
       "mivota: out/EDIT.ENG.TXT: cannot write: Permission denied\n",
       {{"out", "dir"}, {"out/EDIT.ENG.TXT", "old"}},
       std::nullopt,
       User::kNobody},
      {"dump -d: a read-only file there is replaced, as root",
       {"dump", "-d", "out", "EDIT.ENG"},
       Plant::kReadOnlyDump,
       0,
       "",
       {{"out", "dir"}, {"out/EDIT.ENG.TXT", "DUMP.TXT"}},
       std::nullopt,
       User::kRoot},
      {"dump -d: a write beyond the file-size limit keeps the old file whole",
       {"dump", "-d", "out", "EDIT.ENG"},
       Plant::kOldDump,
       1,
       "mivota: out/EDIT.ENG.TXT: cannot write: File too large\n",
       {{"out", "dir"}, {"out/EDIT.ENG.TXT", "old"}},
       60},
      {"dump -d: two inputs with the same derived output write nothing",
       {"dump", "-d", "out", "EDIT.ENG", "sub/EDIT.ENG"},
       Plant::kSecondInput,
       1,
       "sub/EDIT.ENG: error: its dump out/EDIT.ENG.TXT would replace that of EDIT.ENG: nothing "
       "is dumped\n",
       {}},
      {"dump -o: a write beyond the file-size limit keeps the old file whole",
       {"dump", "-o", "OUT", "EDIT.ENG"},
       Plant::kOldOut,
       1,
       "mivota: OUT: cannot write: File too large\n",
       {{"OUT", "old"}},
       60},
      {"dump -o: a link the user names is followed",
       {"dump", "-o", "OUT", "EDIT.ENG"},
       Plant::kLinkAtOut,
       0,
       "",
       {{"OUT", "-> VICTIM"}, {"VICTIM", "DUMP.TXT"}}},
      {"dump -o: a FIFO the user names is written directly",
       {"dump", "-o", "OUT", "EDIT.ENG"},
       Plant::kReadFifoAtOut,
       0,
       "",
       {{"OUT", "other"}, {"(read from OUT)", "DUMP.TXT"}}},
      {"dump -o: a device the user names is written directly",
       {"dump", "-o", "/dev/null", "EDIT.ENG"},
       Plant::kNothing,
       0,
       "",
       {}},
      {"convert -o: a write beyond the file-size limit keeps the old file whole",
       {"convert", "--to-utf8", "S.TXT", "-o", "OUT"},
       Plant::kOldOut,
       1,
       "mivota: OUT: cannot write: File too large\n",
       {{"OUT", "old"}},
       40},
      {"convert -o: a link the user names is followed",
       {"convert", "--to-utf8", "S.TXT", "-o", "OUT"},
       Plant::kLinkAtOut,
       0,
       "",
       {{"OUT", "-> VICTIM"}, {"VICTIM", "UTF8"}}},
      {"convert -o: a FIFO the user names is written directly",
       {"convert", "--to-utf8", "S.TXT", "-o", "OUT"},
       Plant::kReadFifoAtOut,
       0,
       "",
       {{"OUT", "other"}, {"(read from OUT)", "UTF8"}}},
      {"convert -o: a full device the user names is an error",
       {"convert", "--to-utf8", "S.TXT", "-o", "/dev/full"},
       Plant::kNothing,
       1,
       "mivota: /dev/full: cannot write: No space left on device\n",
       {}},
      {"convert -o: a directory the user names is refused",
       {"convert", "--to-utf8", "S.TXT", "-o", "OUT"},
       Plant::kDirectoryAtOut,
       1,
       "mivota: OUT: cannot write: Is a directory\n",
       {{"OUT", "dir"}}},
  };
}

class ToolOutputs : public testing::TestWithParam<NewFile> {
 protected:
  void SetUp() override {
    if (auto why = WhyNoNewFileAs(GetParam())) GTEST_SKIP() << *why;
  }
};

INSTANTIATE_TEST_SUITE_P(Outputs, ToolOutputs,
                         testing::Values(NewFile::kUnnamed, NewFile::kHiddenName,
                                         NewFile::kUnnameable),
                         [](const testing::TestParamInfo<NewFile>& info) {
                           return TestNameOf(info.param);
                         });

TEST_P(ToolOutputs, EveryFileGoesThroughTheReplacement) {
  TempDir inputs;
  MakeInputs(inputs);
  const std::map<std::string, std::string> made = {
      {"DUMP.TXT", RunMivota(inputs.path(), {"dump", "EDIT.ENG"}).out},
      {"DUMP.json", RunMivota(inputs.path(), {"dump", "--json", "EDIT.ENG"}).out},
      {"UTF8", RunMivota(inputs.path(), {"convert", "--to-utf8", "S.TXT"}).out},
  };
  ASSERT_NE(made.at("DUMP.TXT"), "");
  const bool root = ::geteuid() == 0;
  std::vector<std::string> skipped;
  for (const Row& row : Rows()) {
    if (row.user != User::kAnyone && !root) {
      skipped.push_back(std::string(row.what) + ": needs root");
      continue;
    }
    SCOPED_TRACE(row.what);
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    WriteFile(dir / "S.TXT", kSource);
    WriteFile(dir / "EDIT.ENG", ReadFile(inputs / "EDIT.ENG").value_or(""));
    const std::map<std::string, std::string> inputs_tree = Tree(dir.path());
    std::optional<ReadFifo> reader;
    const auto make_out = [&] { ASSERT_EQ(::mkdir((dir / "out").c_str(), 0777), 0); };
    switch (row.plant) {
      case Plant::kNothing:
        break;
      case Plant::kLinkAtDump:
        make_out();
        WriteFile(dir / "VICTIM", "victim");
        ASSERT_EQ(::symlink("../VICTIM", (dir / (row.args[1] == "--json" ? "out/EDIT.ENG.json"
                                                                         : "out/EDIT.ENG.TXT"))
                                             .c_str()),
                  0);
        break;
      case Plant::kFifoAtDump:
        make_out();
        ASSERT_EQ(::mkfifo((dir / "out/EDIT.ENG.TXT").c_str(), 0666), 0);
        break;
      case Plant::kSocketAtDump:
        make_out();
        ASSERT_TRUE(MakeSocketFile(dir / "out/EDIT.ENG.TXT"));
        break;
      case Plant::kDirectoryAtDump:
        make_out();
        ASSERT_EQ(::mkdir((dir / "out/EDIT.ENG.TXT").c_str(), 0755), 0);
        break;
      case Plant::kOldDump:
      case Plant::kReadOnlyDump:
        make_out();
        WriteFile(dir / "out/EDIT.ENG.TXT", "old");
        ::chmod((dir / "out/EDIT.ENG.TXT").c_str(), row.plant == Plant::kOldDump ? 0644 : 0444);
        break;
      case Plant::kSecondInput:
        ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
        WriteFile(dir / "sub/EDIT.ENG", ReadFile(dir / "EDIT.ENG").value_or(""));
        break;
      case Plant::kOldOut:
        WriteFile(dir / "OUT", "old");
        break;
      case Plant::kLinkAtOut:
        WriteFile(dir / "VICTIM", "victim");
        ASSERT_EQ(::symlink("VICTIM", (dir / "OUT").c_str()), 0);
        break;
      case Plant::kReadFifoAtOut:
        reader.emplace(dir / "OUT");
        break;
      case Plant::kDirectoryAtOut:
        ASSERT_EQ(::mkdir((dir / "OUT").c_str(), 0755), 0);
        break;
    }
    std::map<std::string, std::string> expected = Tree(dir.path());
    for (const auto& [path, what] : row.after) {
      expected[path] = made.contains(what) ? made.at(what) : what;
    }
    if (row.plant == Plant::kSecondInput) expected = Tree(dir.path());

    RunOptions options = ProgramIn(dir.path(), row.args, MIVOTA_PATH);
    options.file_size_limit = row.file_size_limit;
    options.file_size_signal = true;  // the command itself must not die of it
    if (row.user == User::kNobody) options.uid = 65534;
    AddFaults(options, FaultsFor(GetParam()));
    const RunResult run = test::Run(options);
    ASSERT_EQ(run.setup_error, "");
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, row.status);
    EXPECT_BYTES(run.err, row.err);
    EXPECT_EQ(run.out, "");
    std::map<std::string, std::string> after = Tree(dir.path());
    if (reader) {
      after["(read from OUT)"] = reader->Bytes();
    }
    // Nothing else is left behind: no temporary file, no half-written dump.
    EXPECT_EQ(after, expected);
  }
  SkipIfRowsSkipped(skipped);
}

// Standard output full (/dev/full) or a pipe that no one reads any more: every command ends with
// status 1, never by a signal, with the reason for a full output and quietly for a closed pipe.
TEST(ToolOutputErrors, AFullOrClosedStandardOutputEndsEveryCommandWithStatusOne) {
  TempDir dir;
  MakeInputs(dir);
  WriteFile(dir / "UTF8.TXT", "1: \"\xC3\xA4\"\n");
  WriteFile(dir / "BAD.TXT", "x\r\n");
  // Many blocks of output: a command that went on after a failed write would take long.
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "1: \"\x84\x94\x81 some text\"\r\n";
  WriteFile(dir / "BIG.TXT", big);
  struct Row {
    std::vector<std::string> args;
    std::string err;  // what the command writes to standard error besides the report
  };
  const Row rows[] = {
      {{"--help"}, ""},
      {{"--version"}, ""},
      {{"check", "--help"}, ""},
      {{"convert", "--version"}, ""},
      {{"dump", "--help"}, ""},
      {{"check", "--format", "json", "S.TXT"}, ""},
      {{"check", "--stats", "S.TXT"}, ""},
      {{"check", "--format=json", "--stats", "BAD.TXT"}, ""},
      {{"convert", "--to-utf8", "S.TXT"}, ""},
      {{"convert", "--to-cp437", "UTF8.TXT"}, ""},
      {{"convert", "--to-utf8", "BIG.TXT"}, ""},
      {{"convert", "--to-utf8", "BIG.TXT", "-o", "-"}, ""},
      {{"dump", "EDIT.ENG"}, ""},
      {{"dump", "--json", "EDIT.ENG"}, ""},
      {{"dump", "-o", "-", "EDIT.ENG"}, ""},
  };
  for (const Row& row : rows) {
    for (const bool full : {true, false}) {
      SCOPED_TRACE(testing::PrintToString(row.args) + (full ? " > /dev/full" : " | (closed)"));
      RunOptions options = ProgramIn(dir.path(), row.args, MIVOTA_PATH);
      if (full) {
        options.stdout_path = "/dev/full";
      } else {
        options.stdout_to_closed_pipe = true;
      }
      const RunResult run = test::Run(options);
      ASSERT_EQ(run.setup_error, "");
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.status, 1);
      EXPECT_BYTES(run.err, row.err + (full ? "mivota: standard output: cannot write: No space "
                                              "left on device\n"
                                            : ""));
    }
  }
}

// A report that standard error cannot take fails the command too, but a usage error keeps its
// status.
TEST(ToolOutputErrors, AFullStandardErrorEndsTheCommandWithStatusOne) {
  TempDir dir;
  WriteFile(dir / "WARN.TXT", "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\nYESDEF: \"Yes\"\r\n");
  struct Row {
    std::vector<std::string> args;
    int status;
  };
  const Row rows[] = {
      {{"check", "WARN.TXT"}, 1},         {{"convert", "--to-utf8", "MISSING"}, 1},
      {{"dump", "MISSING"}, 1},           {{}, 2},
      {{"check", "--no-such-option"}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    RunOptions options = ProgramIn(dir.path(), row.args, MIVOTA_PATH);
    options.stderr_path = "/dev/full";
    const RunResult run = test::Run(options);
    ASSERT_EQ(run.setup_error, "");
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, row.status);
  }
}

}  // namespace
}  // namespace mivota::test
