// Test support: running mivotac with its standard output on a pseudo-terminal.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run.h"

namespace mivota::test {

// Whether the locale `name` (such as "C.UTF-8") exists on this machine.
bool HasLocale(const char* name);

// Runs mivotac in `cwd` with `args`, its standard output and standard error on the slave side of a
// fresh pseudo-terminal in raw mode (so the terminal adds no CR of its own), standard input empty
// and `env` as its whole environment. `out` holds every byte read from the master side.
RunResult RunMivotacOnTerminal(const std::string& cwd, const std::vector<std::string>& args,
                               const std::vector<std::string>& env);

}  // namespace mivota::test
