// Test support: a child process the test watches while it runs, for signals, closed pipes,
// concurrent runs and peak memory.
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

// How a Child starts, beyond its RunOptions.
struct ChildSetup {
  bool close_stdout = false;  // standard output closed from the start
  // Every open with O_TMPFILE fails with EOPNOTSUPP, as on a file system without unnamed files,
  // so that language files are written under hidden temporary names instead.
  bool without_unnamed_files = false;
};

class Child {
 public:
  // Starts `options.argv` in `options.cwd` with `options.extra_env`; its standard output and
  // error are pipes. The signals that end a run, and SIGPIPE, start with their default actions and
  // unblocked, whatever the test process inherited.
  explicit Child(const RunOptions& options, ChildSetup setup = {});
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Kills and reaps the child if the test did not wait for it.
  ~Child();

  // The next line of standard output, LF included; nothing at its end.
  std::optional<std::string> ReadLine();
  // Closes the test's end of standard output, as a reader like `head -n 1` does.
  void CloseOutput();
  void Signal(int signal);

  struct Exit {
    std::string out;      // what remained of standard output after the last ReadLine
    std::string err;      // everything written to standard error
    int status = -1;      // the exit status, or -1 when a signal ended it
    int signal = 0;       // the signal that ended it
    long max_rss_kb = 0;  // peak resident memory, from wait4
  };
  // Reads the rest of both outputs and waits for the end.
  Exit Wait();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string pending_;  // bytes read but not yet returned by ReadLine
};

}  // namespace mivota::test
