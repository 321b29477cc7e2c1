// Test support: a child process the test watches while it runs, for signals, closed pipes,
// concurrent runs and peak memory. Every child of a test starts here; Run() is a Child waited for.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace mivota::test {

// Options that run `program` (mivotac by default) in `cwd` with `args`.
RunOptions ProgramIn(const std::string& cwd, const std::vector<std::string>& args,
                     const std::string& program = MIVOTAC_PATH);

class Child {
 public:
  // Starts `options.argv` as the options say; standard output and error are pipes (or the
  // terminal), standard input a pipe that gets `options.stdin_bytes` while the test reads.
  explicit Child(const RunOptions& options);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Kills and reaps the child if the test did not wait for it.
  ~Child();

  // Why the child could not be set up or its program not started; empty when it runs.
  const std::string& setup_error() const { return setup_error_; }

  // The next line of standard output, LF included; nothing at its end.
  std::optional<std::string> ReadLine();
  // Closes the test's end of standard output, as a reader like `head -n 1` does.
  void CloseOutput();
  void Signal(int signal);
  // The process id of the child while it runs.
  pid_t pid() const { return pid_; }

  // Reads the rest of both outputs and waits for the end.
  RunResult Wait();

 private:
  // Moves bytes between the test and the child: until a whole line of standard output is there
  // (`until_line`), or until both outputs are closed.
  void Pump(bool until_line);

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string to_write_;     // standard input not yet written
  std::size_t written_ = 0;  // of standard input, taken by the pipe
  std::string out_bytes_;    // standard output read but not yet returned
  std::string err_bytes_;
  std::string setup_error_;
};

}  // namespace mivota::test
