/*
 * Turns each way of making a new file into environment variables for a run, and finds out whether
 * this machine can make files that way. A test asks WhyNoNewFileAs first, then hands the result of
 * FaultsFor to AddFaults before it starts the program. The two probes keep their answers in
 * function statics, so each is carried out at most once in a test process.
 */
#include "tests/support/faults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/process.h"

namespace mivota::test {
namespace {

// Why the file system of the temporary directories cannot make an unnamed file.
std::optional<std::string> WhyNoUnnamedFiles() {
  static const std::optional<std::string> why = []() -> std::optional<std::string> {
    TempDir dir;
    const int fd = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
      return "the file system of " + dir.path() +
             " makes no unnamed files (O_TMPFILE): " + std::strerror(errno);
    }
    ::close(fd);
    return std::nullopt;
  }();
  return why;
}

// Why the module cannot be preloaded into mivotac: a run without unnamed files must name its new
// file by a rename, and make no unnamed file.
std::optional<std::string> WhyNoPreload() {
  static const std::optional<std::string> why = []() -> std::optional<std::string> {
    TempDir dir, record;
    WriteFile(dir / "LANG.TXT", "PROGNAME: \"p\"\r\nLANGID: \"x\"\r\n");
    RunOptions options = ProgramIn(dir.path(), {"LANG.TXT"});
    AddFaults(options, {"MIVOTA_FAULT_NO_TMPFILE=1", "MIVOTA_RECORD_NAMING=" + record / "calls"});
    const RunResult run = Run(options);
    const std::string calls = ReadFile(record / "calls").value_or("");
    // The run must succeed and also leave proof in the record. Without the module there is no
    // record, so the text is empty and the search for "renameat " fails. The space in that word
    // keeps "renameat2" from matching.
    if (run.status != 0 || calls.find("tmpfile") != std::string::npos ||
        calls.find("renameat ") == std::string::npos) {
      return "the fault module does not take effect in mivotac (status " +
             std::to_string(run.status) + ", " + run.setup_error + ", calls: " + calls + ")";
    }
    return std::nullopt;
  }();
  return why;
}

}  // namespace

void AddFaults(RunOptions& options, const std::vector<std::string>& faults) {
  // A run without faults is left wholly alone: the module is not preloaded even to do nothing.
  if (faults.empty()) return;
  options.extra_env.insert(options.extra_env.end(), faults.begin(), faults.end());
  options.extra_env.push_back("LD_PRELOAD=" MIVOTA_FAULTS_PRELOAD);
}

void PrintTo(NewFile new_file, std::ostream* out) {
  switch (new_file) {
    case NewFile::kUnnamed:
      *out << "an unnamed file";
      break;
    case NewFile::kHiddenName:
      *out << "a hidden name";
      break;
    case NewFile::kUnnameable:
      *out << "an unnamed file that cannot be named";
      break;
  }
}

std::string TestNameOf(NewFile new_file) {
  switch (new_file) {
    case NewFile::kUnnamed:
      return "UnnamedFile";
    case NewFile::kHiddenName:
      return "HiddenName";
    case NewFile::kUnnameable:
      return "UnnameableFile";
  }
  return "";
}

std::vector<std::string> FaultsFor(NewFile new_file) {
  switch (new_file) {
    case NewFile::kUnnamed:
      // An empty list, so AddFaults leaves such a run without the module.
      break;
    case NewFile::kHiddenName:
      return {"MIVOTA_FAULT_NO_TMPFILE=1"};
    case NewFile::kUnnameable:
      return {"MIVOTA_FAULT_NO_LINK_BY_FD=1", "MIVOTA_FAULT_NO_PROC=1"};
  }
  return {};
}

std::optional<std::string> WhyNoNewFileAs(NewFile new_file) {
  // kUnnamed needs only the file system, kHiddenName only the preload, and kUnnameable both, with
  // the file system asked first.
  if (new_file != NewFile::kHiddenName) {
    if (auto why = WhyNoUnnamedFiles()) return why;
  }
  if (new_file != NewFile::kUnnamed) return WhyNoPreload();
  return std::nullopt;
}

}  // namespace mivota::test
