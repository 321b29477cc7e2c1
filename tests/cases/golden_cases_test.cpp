// The golden cases of the programs: every *.case file below tests/cases/compiler is one run of the
// real mivotac, every one below tests/cases/mivota one of the real mivota, in a fresh directory,
// compared with what the file expects (tests/cases/README.md). With MIVOTA_UPDATE_CASES=1 in the
// environment a case that differs is rewritten from its run instead, for review with git diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/case_file.h"
#include "tests/support/case_verdict.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

namespace fs = std::filesystem;

// The folder of the cases of one program.
fs::path CasesRoot(std::string_view folder) {
  return fs::path(MIVOTA_SOURCE_DIR) / "tests/cases" / folder;
}

// Every regular file in `dir` after the run that is no input as it was made; an entry of any
// other kind that no input accounts for, a link of the inputs that the run changed, a directory
// the run made that holds no such file, or an input that has gone, is a failure.
std::map<std::string, std::string> Outputs(const GoldenCase& golden, const TempDir& dir) {
  std::map<std::string, const CaseInput*> inputs;
  std::set<std::string> directories;  // made for the inputs
  for (const CaseInput& input : golden.inputs) {
    inputs[input.path] = &input;
    if (input.is_directory) directories.insert(input.path);
    for (fs::path parent = fs::path(input.path).parent_path(); !parent.empty();
         parent = parent.parent_path()) {
      directories.insert(parent.generic_string());
    }
  }
  std::map<std::string, std::string> outputs;
  std::set<std::string> seen, made;  // made: directories of the run's own
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = entry.path().lexically_relative(dir.path()).generic_string();
    seen.insert(name);
    const auto input = inputs.find(name);
    if (entry.is_symlink()) {
      if (input == inputs.end() || !input->second->is_link) {
        ADD_FAILURE() << "the run left a symbolic link: " << name;
      } else if (fs::read_symlink(entry.path()).string() != input->second->bytes) {
        ADD_FAILURE() << "the run changed the link " << name;
      }
    } else if (entry.is_directory()) {
      if (!directories.contains(name)) made.insert(name);
    } else if (!entry.is_regular_file()) {
      ADD_FAILURE() << "the run left an entry that is no file: " << name;
    } else {
      std::string bytes = ReadFile(entry.path().string()).value_or("");
      if (input == inputs.end() || input->second->is_directory || input->second->is_link ||
          input->second->bytes != bytes) {
        outputs[name] = std::move(bytes);
      }
    }
  }
  for (const std::string& name : made) {
    const auto inside = outputs.lower_bound(name + "/");
    if (inside == outputs.end() || !inside->first.starts_with(name + "/")) {
      ADD_FAILURE() << "the run left a directory without an output in it: " << name;
    }
  }
  for (const auto& [name, input] : inputs) {
    if (!seen.contains(name)) ADD_FAILURE() << "the run removed the input " << name;
  }
  return outputs;
}

using Program = RunResult (*)(const std::string& cwd, const std::vector<std::string>& args);

RunResult Mivota(const std::string& cwd, const std::vector<std::string>& args) {
  return RunMivota(cwd, args);
}

// Runs the case `name` of the folder `folder` with `program` and compares, or rewrites, it.
void RunCase(std::string_view folder, const std::string& name, Program program) {
  const fs::path path = CasesRoot(folder) / name;
  SCOPED_TRACE(path.string());
  const std::optional<std::string> text = ReadFile(path.string());
  ASSERT_TRUE(text.has_value()) << "cannot read the case file";
  GoldenCase golden;
  std::string error;
  ASSERT_TRUE(ParseCase(*text, golden, error)) << path.string() << ": " << error;

  TempDir dir;
  MakeCaseInputs(golden, dir.path());
  const RunResult run = program(dir.path(), golden.args);
  ASSERT_EQ(run.signal, 0) << "a signal ended the run";
  CaseRun actual;
  actual.status = run.status;
  actual.console = run.out;
  actual.errors = run.err;
  actual.outputs = Outputs(golden, dir);

  JudgeCaseRun(path.string(), *text, golden, actual);
}

// The cases below tests/cases/compiler: runs of mivotac.
class CompilerCase : public testing::TestWithParam<std::string> {};

TEST_P(CompilerCase, RunsAsTheCaseFileSays) { RunCase("compiler", GetParam(), RunMivotac); }

INSTANTIATE_TEST_SUITE_P(Golden, CompilerCase,
                         testing::ValuesIn(FindCaseFiles(CasesRoot("compiler").string())),
                         CaseTestName);

// The cases below tests/cases/mivota: runs of the companion command, whose first argument names
// the command.
class MivotaCase : public testing::TestWithParam<std::string> {};

TEST_P(MivotaCase, RunsAsTheCaseFileSays) { RunCase("mivota", GetParam(), Mivota); }

INSTANTIATE_TEST_SUITE_P(Golden, MivotaCase,
                         testing::ValuesIn(FindCaseFiles(CasesRoot("mivota").string())),
                         CaseTestName);

}  // namespace
}  // namespace mivota::test
