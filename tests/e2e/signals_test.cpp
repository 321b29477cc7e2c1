// The compiler under SIGINT, SIGTERM and SIGHUP, and with its standard output closed: a signal
// ends the run by that signal and leaves only complete language files; a closed output changes
// nothing else in the run. The same signals end mivota convert while it waits for its input.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/batch.h"
#include "tests/support/faults.h"
#include "tests/support/process.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

// Enough sources that a run cannot end while the test holds back its output: the pipe takes
// 64 KiB, about 1,250 sources' worth of progress lines.
constexpr int kSources = 2000;

std::vector<std::string> Lines(std::string_view out) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find("\r\n", start);
    if (end == std::string_view::npos) end = out.size();
    lines.emplace_back(out.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The names after "Reading file " in the run's output, in order.
std::vector<std::string> SourcesRead(std::string_view out) {
  const std::string reading = "\xFE Reading file ";
  std::vector<std::string> names;
  for (const std::string& line : Lines(out)) {
    if (line.starts_with(reading)) names.push_back(line.substr(reading.size()));
  }
  return names;
}

// Runs over a batch whose new files are unnamed, or (as where the file system has none) have
// hidden temporary names until they are complete.
class BatchRun : public testing::TestWithParam<NewFile> {
 protected:
  void SetUp() override {
    if (auto why = WhyNoNewFileAs(GetParam())) GTEST_SKIP() << *why;
  }
  RunOptions Options(const TempDir& dir) const {
    RunOptions options = ProgramIn(dir.path(), {"*.TXT"});
    AddFaults(options, FaultsFor(GetParam()));
    return options;
  }
};

INSTANTIATE_TEST_SUITE_P(Signals, BatchRun,
                         testing::Values(NewFile::kUnnamed, NewFile::kHiddenName),
                         [](const testing::TestParamInfo<NewFile>& info) {
                           return TestNameOf(info.param);
                         });

TEST_P(BatchRun, EndsBySignalLeavingOnlyCompleteFiles) {
  // Tiny sources: most of a run goes into making, writing and naming files, the moments in which
  // a signal must not leave anything behind.
  const BatchShape shape{1, 3};
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const int stop_after : {1, 37, 300}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + " after " + std::to_string(stop_after) +
                   " language files");
      TempDir dir;
      WriteBatch(dir.path(), kSources, shape);
      Child child(Options(dir));
      std::string out;
      for (int written = 0; written < stop_after;) {
        const auto line = child.ReadLine();
        ASSERT_TRUE(line.has_value()) << "the run ended early:\n" << out;
        out += *line;
        written += line->starts_with("\xFE Writing file ");
      }
      child.Signal(signal);
      const RunResult exit = child.Wait();
      out += exit.out;

      EXPECT_EQ(exit.signal, signal);
      EXPECT_EQ(exit.status, -1);
      EXPECT_EQ(exit.err, "");
      const std::vector<std::string> read = SourcesRead(out);
      ASSERT_FALSE(read.empty());
      EXPECT_LT(read.size(), static_cast<std::size_t>(kSources)) << "the signal came too late";
      EXPECT_EQ(StrayOrIncompleteFiles(dir.path(), shape), std::vector<std::string>{});
      // Every source before the one in progress has its language file; none after it has one.
      for (std::size_t i = 0; i < kSources; ++i) {
        const bool exists = ReadFile(dir / BatchOutputName(static_cast<int>(i))).has_value();
        if (i + 1 < read.size()) {
          EXPECT_TRUE(exists) << BatchOutputName(static_cast<int>(i));
        } else if (i >= read.size()) {
          EXPECT_FALSE(exists) << BatchOutputName(static_cast<int>(i));
        }
      }
    }
  }
}

TEST(Signals, ASignalAroundTheNamingOfANewFileLeavesTheOldFileOrTheCompleteNewOne) {
  // Unnamed files, and the module that raises the signal around the first link.
  if (auto why = WhyNoNewFileAs(NewFile::kUnnamed)) GTEST_SKIP() << *why;
  // Where nothing stands at the name, the new file is linked straight to it and has no other
  // name: a signal before that link leaves no file, one after it the complete file, SIGKILL too.
  // Over an old file it is linked to a temporary name, with the ending signals held until the
  // rename: the signal waits, and the complete file has replaced the old one when it ends the
  // run. Only SIGKILL, which cannot be held, can find the temporary name after the link.
  const BatchShape shape{2, 5};
  enum class Left { kNothing, kOldFile, kNewFile };
  struct Case {
    const char* fault;
    bool old_file;
    std::vector<int> signals;
    Left left;
  } cases[] = {
      {"MIVOTA_FAULT_SIGNAL_BEFORE_LINK",
       false,
       {SIGINT, SIGTERM, SIGHUP, SIGKILL},
       Left::kNothing},
      {"MIVOTA_FAULT_SIGNAL_AFTER_LINK", false, {SIGINT, SIGTERM, SIGHUP, SIGKILL}, Left::kNewFile},
      {"MIVOTA_FAULT_SIGNAL_BEFORE_LINK", true, {SIGINT, SIGTERM, SIGHUP}, Left::kNewFile},
      {"MIVOTA_FAULT_SIGNAL_BEFORE_LINK", true, {SIGKILL}, Left::kOldFile},
      {"MIVOTA_FAULT_SIGNAL_AFTER_LINK", true, {SIGINT, SIGTERM, SIGHUP}, Left::kNewFile},
  };
  const std::string first = BatchOutputName(0);
  for (const Case& c : cases) {
    for (const int signal : c.signals) {
      SCOPED_TRACE(std::string(c.fault) + (c.old_file ? ", old file, " : ", ") + strsignal(signal));
      TempDir dir;
      WriteBatch(dir.path(), 2, shape);
      std::vector<std::string> listing = {BatchSourceName(0), BatchSourceName(1)};
      if (c.old_file) WriteFile(dir / first, "old bytes");
      if (c.left != Left::kNothing) listing.insert(listing.begin(), first);
      RunOptions options = ProgramIn(dir.path(), {"*.TXT"});
      AddFaults(options, {std::string(c.fault) + "=" + std::to_string(signal)});
      const RunResult run = test::Run(options);
      EXPECT_EQ(run.signal, signal);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(SourcesRead(run.out), std::vector<std::string>{BatchSourceName(0)});
      EXPECT_EQ(ListDir(dir.path()), listing);
      if (c.left == Left::kOldFile) {
        EXPECT_EQ(ReadFile(dir / first), "old bytes");
      }
      if (c.left == Left::kNewFile) {
        EXPECT_BYTES(ReadFile(dir / first).value_or(""), BatchLanguageFile(0, shape));
      }
    }
  }
}

TEST_P(BatchRun, WithAClosedOutputStillCompletesEveryFile) {
  const BatchShape shape{3, 20};
  struct Case {
    const char* what;
    bool closed_at_start;  // else the reader takes one line and closes its end, like `head -n 1`
  };
  for (const Case& c : {Case{"reader closes after one line", false},
                        Case{"standard output closed at start", true}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteBatch(dir.path(), kSources, shape);
    RunOptions options = Options(dir);
    options.close_stdout = c.closed_at_start;
    Child child(options);
    if (!c.closed_at_start) {
      EXPECT_EQ(child.ReadLine(), Banner().substr(0, Banner().find('\n') + 1));
      child.CloseOutput();
    }
    const RunResult exit = child.Wait();
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(exit.signal, 0);
    EXPECT_EQ(exit.err, "");
    EXPECT_EQ(StrayOrIncompleteFiles(dir.path(), shape), std::vector<std::string>{});
    std::vector<std::string> missing;
    for (int i = 0; i < kSources; ++i) {
      if (!ReadFile(dir / BatchOutputName(i))) missing.push_back(BatchOutputName(i));
    }
    EXPECT_EQ(missing, std::vector<std::string>{});
  }
}

// Whether the process `pid` holds a new file of `dir` open: an unnamed one ("DIR/#123 (deleted)"
// in /proc), or one under a hidden temporary name.
bool HoldsNewFile(pid_t pid, const std::string& dir) {
  for (const std::string& name : ListDir(dir)) {
    if (name.starts_with(".")) return true;
  }
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string& fd : ListDir(fds)) {
    char target[4096];
    const ssize_t n = ::readlink((fds + "/" + fd).c_str(), target, sizeof target);
    if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)).starts_with(dir + "/#")) {
      return true;
    }
  }
  return false;
}

// mivota convert writes its output as its input comes: a signal while it waits for more input,
// its new file begun, ends the run by that signal at once and leaves the old file as it was and
// nothing else.
TEST_P(BatchRun, ASignalWhileConvertWaitsForInputLeavesNoFileBehind) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "IN").c_str(), 0600), 0);
    WriteFile(dir / "OUT", "old bytes");
    RunOptions options =
        ProgramIn(dir.path(), {"convert", "--to-utf8", "IN", "-o", "OUT"}, MIVOTA_PATH);
    AddFaults(options, FaultsFor(GetParam()));
    Child child(options);
    ASSERT_EQ(child.setup_error(), "");
    int writer = -1;
    while (writer < 0) {
      writer = ::open((dir / "IN").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_TRUE(writer >= 0 || errno == ENXIO) << std::strerror(errno);
      if (writer < 0) ::usleep(1000);
    }
    ::fcntl(writer, F_SETFL, 0);
    // More than a block of input, so that the new file has bytes; the rest never comes.
    const std::string bytes(200000, 'x');
    ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    while (!HoldsNewFile(child.pid(), dir.path())) ::usleep(1000);
    child.Signal(signal);
    // Should the signal not end the wait, the end of the input ends it, half a minute on.
    std::atomic<bool> ended = false;
    bool input_ended = false;
    std::thread closer([&] {
      for (int i = 0; i < 3000 && !ended; ++i) ::usleep(10000);
      input_ended = !ended;
      ::close(writer);
    });
    const RunResult exit = child.Wait();
    ended = true;
    closer.join();
    EXPECT_FALSE(input_ended) << "the signal did not end the wait for input";
    EXPECT_EQ(exit.signal, signal);
    EXPECT_EQ(exit.err, "");
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"IN", "OUT"}));
    EXPECT_EQ(ReadFile(dir / "OUT"), "old bytes");
  }
}

}  // namespace
}  // namespace mivota::test
