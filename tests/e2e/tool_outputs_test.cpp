// Where the mivota commands write, end to end: every file goes through the compiler's
// replacement code (a name the command derives is looked at without following a link; a path the
// user names with -o may be a FIFO or a device, written directly), and standard output that is
// full, closed or out of memory ends every command with its report and status 1.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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
// A translation of kSource that lacks string 2.
const std::string kTranslation =
    "LANGID: \"deu\"\r\nPROGNAME: \"edit\"\r\n1: \"Die Datei %s sichern?\"\r\n1+ \"jn\"\r\n";

// A directory with kSource as S.TXT, its language file EDIT.ENG, kTranslation as T.TXT and its
// PO file T.po.
void MakeInputs(const TempDir& dir) {
  WriteFile(dir / "S.TXT", kSource);
  ASSERT_EQ(RunMivotac(dir.path(), {"S.TXT"}).status, 0);
  WriteFile(dir / "T.TXT", kTranslation);
  ASSERT_EQ(RunMivota(dir.path(), {"po", "export", "-r", "S.TXT", "T.TXT", "-o", "T.po"}).status,
            0);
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

// What a row finds before the run at `path` in the directory of the case, which holds S.TXT (a
// base language), T.TXT (its translation, one string behind), T.po (that translation's PO file)
// and EDIT.ENG (the language file of S.TXT); a directory on the way to `path` is made.
struct Plant {
  enum What {
    kNothing,
    kLink,       // a link to VICTIM (a file "victim"), as `text` says
    kFifo,       // a FIFO that no one reads
    kReadFifo,   // a FIFO that the test reads
    kSocket,     // a socket
    kDirectory,  // a directory
    kOld,        // a file "old", mode 0644
    kReadOnly,   // a file "old", mode 0444
    kCopy,       // a copy of the input `text`
    kHardLink,   // a second hard link to the input `text`
  };
  Plant(What what_to_plant = kNothing, std::string at = {}, std::string with = {})
      : what(what_to_plant), path(std::move(at)), text(std::move(with)) {}

  What what;
  std::string path;
  std::string text;
};

enum class User { kAnyone, kRoot, kNobody };

struct Row {
  const char* what;
  std::vector<std::string> args;
  Plant plant;
  int status;
  std::string err;
  // What is below the directory afterwards, besides the inputs; "DUMP.TXT", "DUMP.json",
  // "UTF8", "LANGFILE", "INIT", "UPDATED", "EXPORTED" and "IMPORTED" stand for what the
  // commands make of the inputs (the dumps of EDIT.ENG, S.TXT in UTF-8 and compiled, a new
  // translation of S.TXT into "fra", T.TXT updated, exported to PO, and T.po imported).
  std::map<std::string, std::string> after;
  std::optional<long> file_size_limit = std::nullopt;
  User user = User::kAnyone;
};

std::vector<Row> Rows() {
  const Plant link_at_dump{Plant::kLink, "out/EDIT.ENG.TXT", "../VICTIM"};
  const Plant link_at_out{Plant::kLink, "OUT", "VICTIM"};
  const Plant old_out{Plant::kOld, "OUT"};
  const Plant read_fifo_at_out{Plant::kReadFifo, "OUT"};
  const std::string refused = ", not a regular file that may be written\n";
  const std::string too_large = ": cannot write: File too large\n";
  return {
      // dump -d: names the command derives.
      {"dump -d: a link at the derived name is replaced, never followed",
       {"dump", "-d", "out", "EDIT.ENG"},
       link_at_dump,
       0,
       "",
       {{"out", "dir"}, {"out/EDIT.ENG.TXT", "DUMP.TXT"}, {"VICTIM", "victim"}}},
      {"dump --json -d: the same for a JSON dump",
       {"dump", "--json", "-d", "out", "EDIT.ENG"},
       {Plant::kLink, "out/EDIT.ENG.json", "../VICTIM"},
       0,
       "",
       {{"out", "dir"}, {"out/EDIT.ENG.json", "DUMP.json"}, {"VICTIM", "victim"}}},
      {"dump -d: a FIFO at the derived name is refused, not waited on",
       {"dump", "-d", "out", "EDIT.ENG"},
       {Plant::kFifo, "out/EDIT.ENG.TXT"},
       1,
       "out/EDIT.ENG.TXT: error: cannot be replaced: it is a FIFO" + refused,
       {}},
      {"dump -d: a socket there is refused",
       {"dump", "-d", "out", "EDIT.ENG"},
       {Plant::kSocket, "out/EDIT.ENG.TXT"},
       1,
       "out/EDIT.ENG.TXT: error: cannot be replaced: it is a socket" + refused,
       {}},
      {"dump -d: a directory there is refused",
       {"dump", "-d", "out", "EDIT.ENG"},
       {Plant::kDirectory, "out/EDIT.ENG.TXT"},
       1,
       "mivota: out/EDIT.ENG.TXT: cannot write: Is a directory\n",
       {}},
      {"dump -d: a read-only file there is refused, as nobody",
       {"dump", "-d", "out", "EDIT.ENG"},
       {Plant::kReadOnly, "out/EDIT.ENG.TXT"},
       1,
       "mivota: out/EDIT.ENG.TXT: cannot write: Permission denied\n",
       {},
       std::nullopt,
       User::kNobody},
      {"dump -d: a read-only file there is replaced, as root",
       {"dump", "-d", "out", "EDIT.ENG"},
       {Plant::kReadOnly, "out/EDIT.ENG.TXT"},
       0,
       "",
       {{"out/EDIT.ENG.TXT", "DUMP.TXT"}},
       std::nullopt,
       User::kRoot},
      {"dump -d: a write beyond the file-size limit keeps the old file whole",
       {"dump", "-d", "out", "EDIT.ENG"},
       {Plant::kOld, "out/EDIT.ENG.TXT"},
       1,
       "mivota: out/EDIT.ENG.TXT" + too_large,
       {},
       60},
      {"dump -d: two inputs with the same derived output write nothing",
       {"dump", "-d", "out", "EDIT.ENG", "sub/EDIT.ENG"},
       {Plant::kCopy, "sub/EDIT.ENG", "EDIT.ENG"},
       1,
       "sub/EDIT.ENG: error: its dump out/EDIT.ENG.TXT would replace that of EDIT.ENG: nothing "
       "is dumped\n",
       {}},
      // dump -o and convert -o: paths the user names.
      {"dump -o: a write beyond the file-size limit keeps the old file whole",
       {"dump", "-o", "OUT", "EDIT.ENG"},
       old_out,
       1,
       "mivota: OUT" + too_large,
       {},
       60},
      {"dump -o: a link the user names is followed",
       {"dump", "-o", "OUT", "EDIT.ENG"},
       link_at_out,
       0,
       "",
       {{"VICTIM", "DUMP.TXT"}}},
      {"dump -o: a FIFO the user names is written directly",
       {"dump", "-o", "OUT", "EDIT.ENG"},
       read_fifo_at_out,
       0,
       "",
       {{"(read from OUT)", "DUMP.TXT"}}},
      {"dump -o: a device the user names is written directly",
       {"dump", "-o", "/dev/null", "EDIT.ENG"},
       {},
       0,
       "",
       {}},
      {"convert -o: a write beyond the file-size limit keeps the old file whole",
       {"convert", "--to-utf8", "S.TXT", "-o", "OUT"},
       old_out,
       1,
       "mivota: OUT" + too_large,
       {},
       40},
      {"convert -o: a link the user names is followed",
       {"convert", "--to-utf8", "S.TXT", "-o", "OUT"},
       link_at_out,
       0,
       "",
       {{"VICTIM", "UTF8"}}},
      {"convert -o: a FIFO the user names is written directly",
       {"convert", "--to-utf8", "S.TXT", "-o", "OUT"},
       read_fifo_at_out,
       0,
       "",
       {{"(read from OUT)", "UTF8"}}},
      {"convert -o: a full device the user names is an error",
       {"convert", "--to-utf8", "S.TXT", "-o", "/dev/full"},
       {},
       1,
       "mivota: /dev/full: cannot write: No space left on device\n",
       {}},
      // -o onto an input, through a link or a second hard link: refused, the input kept
      // (convert alone converts a file in place).
      {"dump -o: a link to the file dumped is refused",
       {"dump", "-o", "OUT", "EDIT.ENG"},
       {Plant::kLink, "OUT", "EDIT.ENG"},
       1,
       "OUT: error: cannot be replaced: it is the input itself\n",
       {}},
      {"po export -o: a link to the base is refused",
       {"po", "export", "-r", "S.TXT", "T.TXT", "-o", "OUT"},
       {Plant::kLink, "OUT", "S.TXT"},
       1,
       "OUT: error: cannot be replaced: it is the input itself\n",
       {}},
      {"po import -o: a hard link to the PO file is refused",
       {"po", "import", "T.po", "-o", "OUT"},
       {Plant::kHardLink, "OUT", "T.po"},
       1,
       "OUT: error: cannot be replaced: it is the input itself\n",
       {}},
      {"convert -o: a directory the user names is refused",
       {"convert", "--to-utf8", "S.TXT", "-o", "OUT"},
       {Plant::kDirectory, "OUT"},
       1,
       "mivota: OUT: cannot write: Is a directory\n",
       {}},
      // compile: -d derives names, as mivotac does; -o names one.
      {"compile -d: a link at the derived name is replaced, never followed",
       {"compile", "-d", "out", "S.TXT"},
       {Plant::kLink, "out/EDIT.ENG", "../VICTIM"},
       0,
       "",
       {{"out/EDIT.ENG", "LANGFILE"}, {"VICTIM", "victim"}}},
      {"compile -d: a FIFO at the derived name is refused",
       {"compile", "-d", "out", "S.TXT"},
       {Plant::kFifo, "out/EDIT.ENG"},
       1,
       "mivota: S.TXT: cannot write out/EDIT.ENG: it is a FIFO\n",
       {}},
      {"compile -d: a write beyond the file-size limit keeps the old file whole",
       {"compile", "-d", "out", "S.TXT"},
       {Plant::kOld, "out/EDIT.ENG"},
       1,
       "mivota: S.TXT: cannot write out/EDIT.ENG: File too large\n",
       {},
       50},
      {"compile -d: two sources with the same derived output write nothing",
       {"compile", "-d", "out", "S.TXT", "sub/S.TXT"},
       {Plant::kCopy, "sub/S.TXT", "S.TXT"},
       1,
       "mivota: S.TXT: its language file out/EDIT.ENG is also that of sub/S.TXT: neither is "
       "written\n"
       "mivota: sub/S.TXT: its language file out/EDIT.ENG is also that of S.TXT: neither is "
       "written\n",
       {}},
      {"compile -o: a FIFO the user names is written directly",
       {"compile", "-o", "OUT", "S.TXT"},
       read_fifo_at_out,
       0,
       "",
       {{"(read from OUT)", "LANGFILE"}}},
      // init, update, po export and po import: paths the user names, and sources in place.
      {"init -o: a write beyond the file-size limit leaves no file",
       {"init", "-r", "S.TXT", "-l", "fra", "-o", "OUT"},
       {},
       1,
       "mivota: OUT" + too_large,
       {},
       20},
      {"update: a write beyond the file-size limit keeps the source whole",
       {"update", "-r", "S.TXT", "T.TXT"},
       {},
       1,
       "mivota: T.TXT" + too_large,
       {},
       60},
      {"update: a source replaced in place",
       {"update", "-r", "S.TXT", "T.TXT"},
       {},
       0,
       "",
       {{"T.TXT", "UPDATED"}}},
      {"po export -o: a write beyond the file-size limit keeps the old file whole",
       {"po", "export", "-r", "S.TXT", "T.TXT", "-o", "OUT"},
       old_out,
       1,
       "mivota: OUT" + too_large,
       {},
       100},
      {"po export -o: a FIFO the user names is written directly",
       {"po", "export", "-r", "S.TXT", "T.TXT", "-o", "OUT"},
       read_fifo_at_out,
       0,
       "",
       {{"(read from OUT)", "EXPORTED"}}},
      {"po import -o: a write beyond the file-size limit keeps the old file whole",
       {"po", "import", "T.po", "-o", "OUT"},
       old_out,
       1,
       "mivota: OUT" + too_large,
       {},
       40},
      {"po import -o: a link the user names is followed",
       {"po", "import", "T.po", "-o", "OUT"},
       link_at_out,
       0,
       "",
       {{"VICTIM", "IMPORTED"}}},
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
  const auto out_of = [&](const std::vector<std::string>& args) {
    const RunResult run = RunMivota(inputs.path(), args);
    EXPECT_EQ(run.status, 0) << testing::PrintToString(args) << ": " << run.err;
    return run.out;
  };
  std::map<std::string, std::string> made = {
      {"DUMP.TXT", out_of({"dump", "EDIT.ENG"})},
      {"DUMP.json", out_of({"dump", "--json", "EDIT.ENG"})},
      {"UTF8", out_of({"convert", "--to-utf8", "S.TXT"})},
      {"LANGFILE", ReadFile(inputs / "EDIT.ENG").value_or("")},
      {"EXPORTED", out_of({"po", "export", "-r", "S.TXT", "T.TXT"})},
      {"IMPORTED", out_of({"po", "import", "T.po"})},
  };
  out_of({"update", "-r", "S.TXT", "T.TXT"});
  made["UPDATED"] = ReadFile(inputs / "T.TXT").value_or("");
  ASSERT_NE(made["UPDATED"], kTranslation);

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
    for (const char* name : {"S.TXT", "EDIT.ENG", "T.po"}) {
      WriteFile(dir / name, ReadFile(inputs / name).value_or(""));
    }
    WriteFile(dir / "T.TXT", kTranslation);
    std::optional<ReadFifo> reader;
    const Plant& plant = row.plant;
    const std::string at = dir / plant.path;
    if (plant.what != Plant::kNothing && plant.path.find('/') != std::string::npos) {
      ASSERT_EQ(::mkdir((dir / plant.path.substr(0, plant.path.find('/'))).c_str(), 0777), 0);
    }
    switch (plant.what) {
      case Plant::kNothing:
        break;
      case Plant::kLink:
        WriteFile(dir / "VICTIM", "victim");
        ASSERT_EQ(::symlink(plant.text.c_str(), at.c_str()), 0);
        break;
      case Plant::kFifo:
        ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
        break;
      case Plant::kReadFifo:
        reader.emplace(at);
        break;
      case Plant::kSocket:
        ASSERT_TRUE(MakeSocketFile(at));
        break;
      case Plant::kDirectory:
        ASSERT_EQ(::mkdir(at.c_str(), 0755), 0);
        break;
      case Plant::kOld:
      case Plant::kReadOnly:
        WriteFile(at, "old");
        ::chmod(at.c_str(), plant.what == Plant::kOld ? 0644 : 0444);
        break;
      case Plant::kCopy:
        WriteFile(at, ReadFile(dir / plant.text).value_or(""));
        break;
      case Plant::kHardLink:
        ASSERT_EQ(::link((dir / plant.text).c_str(), at.c_str()), 0);
        break;
    }
    std::map<std::string, std::string> expected = Tree(dir.path());
    for (const auto& [path, what] : row.after) {
      expected[path] = made.contains(what) ? made.at(what) : what;
    }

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
    if (reader) after["(read from OUT)"] = reader->Bytes();
    // Nothing else is left behind: no temporary file, no half-written output.
    EXPECT_EQ(after, expected);
  }
  SkipIfRowsSkipped(skipped);
}

// An output whose name is as long as a name may be is replaced as often as it is written: the
// temporary name it stands under before its rename stays within NAME_MAX too.
TEST_P(ToolOutputs, AnOutputOfALongNameIsReplacedAgainAndAgain) {
  TempDir dir;
  MakeInputs(dir);
  const std::string utf8[] = {
      RunMivota(dir.path(), {"convert", "--to-utf8", "S.TXT"}).out,
      RunMivota(dir.path(), {"convert", "--to-utf8", "T.TXT"}).out,
  };
  const auto run = [&](const std::vector<std::string>& args) {
    RunOptions options = ProgramIn(dir.path(), args, MIVOTA_PATH);
    AddFaults(options, FaultsFor(GetParam()));
    const RunResult result = test::Run(options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
  };
  const std::vector<std::string> inputs = ListDir(dir.path());
  for (const std::size_t size : {241, 242, 250, 255}) {
    const std::string name(size, 'n');
    SCOPED_TRACE(std::to_string(size) + " bytes");
    for (int round = 0; round < 3; ++round) {
      run({"convert", "--to-utf8", round % 2 == 0 ? "S.TXT" : "T.TXT", "-o", name});
      EXPECT_BYTES(ReadFile(dir / name).value_or(""), utf8[round % 2]);
    }
    std::vector<std::string> expected = inputs;
    expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListDir(dir.path()), expected);  // no temporary file left
    ASSERT_EQ(::unlink((dir / name).c_str()), 0);
  }
  // A dump under --output-dir takes the input's name with ".TXT" after it.
  const std::string long_input(251, 'L');
  ASSERT_EQ(::link((dir / "EDIT.ENG").c_str(), (dir / long_input).c_str()), 0);
  for (int round = 0; round < 2; ++round) run({"dump", "-d", "out", long_input});
  EXPECT_EQ(ListDir(dir / "out"), std::vector<std::string>{long_input + ".TXT"});
}

// Standard output full (/dev/full) or a pipe that no one reads any more: every command ends with
// status 1, never by a signal, with the reason for a full output and quietly for a closed pipe.
TEST(ToolOutputErrors, AFullOrClosedStandardOutputEndsEveryCommandWithStatusOne) {
  TempDir dir;
  MakeInputs(dir);
  WriteFile(dir / "UTF8.TXT", "1: \"\xC3\xA4\"\n");
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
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
      {{"compile", "-o", "-", "S.TXT"}, ""},
      {{"compile", "--print-output", "S.TXT"}, ""},
      {{"compile", "-v", "-d", "out", "S.TXT"}, ""},
      {{"init", "-r", "S.TXT", "-l", "fra"}, ""},
      {{"update", "--dry-run", "-r", "S.TXT", "T.TXT"}, ""},
      {{"status", "-r", "S.TXT", "T.TXT"}, ""},
      {{"status", "--format=json", "-r", "S.TXT", "T.TXT"}, ""},
      {{"po", "export", "-r", "S.TXT", "T.TXT"}, ""},
      {{"po", "import", "T.po"}, ""},
      {{"po", "--help"}, ""},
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
