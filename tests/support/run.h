// Test support: temporary directories, files, running the real binaries and comparing bytes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace mivota::test {

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  // `path()` + "/" + `name`.
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

void WriteFile(const std::string& path, std::string_view bytes);
// The bytes of the file, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);
// The names in `dir`, "." and ".." excepted, sorted.
std::vector<std::string> ListDir(const std::string& dir);
// Makes a socket file at `path` (bound, then closed: the file stays); false when it cannot.
bool MakeSocketFile(const std::string& path);

// How a child process starts. Every child starts with SIGINT, SIGTERM, SIGHUP and SIGPIPE at
// their default actions and no signal blocked, whatever the test process has, unless named in
// `ignored_signals`.
struct RunOptions {
  std::vector<std::string> argv;  // argv[0] is the program to run
  std::string cwd;                // empty: the test's own
  std::string stdin_bytes;        // all of standard input (a pipe)
  // The environment: the test's own, or `env` in its place; then `extra_env` ("NAME=value"),
  // each in place of a variable of the same name.
  std::optional<std::vector<std::string>> env;
  std::vector<std::string> extra_env;
  std::optional<long> file_size_limit;      // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored...
  bool file_size_signal = false;            // ...or at its default action, which ends a run
  std::optional<long> address_space_limit;  // RLIMIT_AS in bytes, set right before the exec
  std::optional<uid_t> uid;                 // run as this user (and group `gid`)
  gid_t gid = 65534;
  std::vector<int>
      ignored_signals;        // start with these ignored, as under a parent that ignores them
  bool close_stdout = false;  // standard output closed from the start
  // Standard output a pipe whose reading end is closed before the program starts: every write
  // to it fails with EPIPE.
  bool stdout_to_closed_pipe = false;
  // Standard output or error opened from this path for writing (such as /dev/full), in place of
  // a pipe; empty: a pipe.
  std::string stdout_path;
  std::string stderr_path;
  // Standard output and error on the slave side of a fresh pseudo-terminal in raw mode (so that
  // it adds no CR of its own): `out` holds every byte read from the master side.
  bool terminal = false;
  // With `terminal`, which streams are on it; the other one is a pipe as usual. When only
  // standard error is, `err` holds what the master side gives.
  enum class OnTerminal { kBoth, kOutputOnly, kErrorOnly };
  OnTerminal on_terminal = OnTerminal::kBoth;
};

struct RunResult {
  std::string out;      // everything written to standard output (after the lines a test read)
  std::string err;      // everything written to standard error
  int status = -1;      // the exit status, or -1 when a signal ended it
  int signal = 0;       // the signal that ended it
  long max_rss_kb = 0;  // peak resident memory, from wait4
  // The bytes of RunOptions::stdin_bytes that the pipe of standard input took: those the program
  // read, and what the pipe held when it ended.
  std::size_t stdin_taken = 0;
  // Why the child could not be set up as asked or the program not started (the step and the
  // system's reason); empty when the program ran.
  std::string setup_error;
};

// Runs `options.argv` to its end, feeding standard input and gathering both outputs.
RunResult Run(const RunOptions& options);

// Runs mivotac in `cwd` with `args`.
RunResult RunMivotac(const std::string& cwd, const std::vector<std::string>& args);
// Runs the companion command mivota in `cwd` with `args`, `stdin_bytes` on its standard input.
RunResult RunMivota(const std::string& cwd, const std::vector<std::string>& args,
                    const std::string& stdin_bytes = "");

// The three banner lines every run begins with.
std::string Banner();
// A console line with the message mark: 0xFE 0x20, `text`, CR LF.
std::string Marked(std::string_view text);
// A console line without the mark.
std::string Line(std::string_view text);

// Skips the running test loudly when rows of its table could not run on this machine, naming each
// with its reason; nothing when every row ran. (The rows that ran keep their verdicts: a failure
// among them fails the test.)
void SkipIfRowsSkipped(const std::vector<std::string>& skipped);

// A hex listing of both byte strings around their first difference, for failure messages.
std::string HexDiff(std::string_view expected, std::string_view actual);

}  // namespace mivota::test

// Compares two byte strings; on a mismatch prints a hex listing around the first difference.
#define EXPECT_BYTES(actual, expected)                                    \
  do {                                                                    \
    const std::string mivota_actual_(actual), mivota_expected_(expected); \
    EXPECT_TRUE(mivota_actual_ == mivota_expected_)                       \
        << ::mivota::test::HexDiff(mivota_expected_, mivota_actual_);     \
  } while (0)
