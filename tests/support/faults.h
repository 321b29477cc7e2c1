// Test support: the faults that the preloaded module (tests/preload/faults.cpp) brings about in a
// program under test, and the three ways a replacement can make its new file, each with the
// check that this machine can make it that way.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace mivota::test {

// Preloads the module into the run of `options` and switches on `faults` ("MIVOTA_FAULT_X=1",
// "MIVOTA_RECORD_NAMING=PATH", ...). Nothing without faults.
void AddFaults(RunOptions& options, const std::vector<std::string>& faults);

// How the new file of a replacement is made: as an unnamed file (O_TMPFILE), as on a file system
// without unnamed files (where the new file has a hidden name until it is complete), and as an
// unnamed file that cannot be named (neither linkat by descriptor nor /proc), whose bytes then go
// under a hidden name.
enum class NewFile { kUnnamed, kHiddenName, kUnnameable };

void PrintTo(NewFile new_file, std::ostream* out);
// A name for a parameterised test: "UnnamedFile", "HiddenName", "UnnameableFile".
std::string TestNameOf(NewFile new_file);

// The faults that make new files that way.
std::vector<std::string> FaultsFor(NewFile new_file);

// Why new files cannot be made that way here (the file system of the temporary directories has
// no unnamed files, or the module cannot be preloaded), for a loud skip; nothing when they can.
std::optional<std::string> WhyNoNewFileAs(NewFile new_file);

}  // namespace mivota::test
