// The golden cases of the translation workflow: every *.case file below tests/cases/workflow is
// one call of Init, Update or GetStatus, written as the command line of `mivota` that makes it
// (tests/cases/workflow/README.md), with its files and what it must give. Every source that a
// case makes is also checked to be a fixed point of Update (a second run changes nothing) and to
// compile with the real mivotac exactly as it does without its marks, and the real mivota runs
// the command line of the case and must do what the library did. With MIVOTA_UPDATE_CASES=1 in
// the environment a case that differs is rewritten from its run instead, for review with git
// diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/case_file.h"
#include "tests/support/case_verdict.h"
#include "tests/support/live_lines.h"
#include "tests/support/run.h"
#include "tools/check/source_check.h"
#include "tools/workflow/workflow.h"

namespace mivota::test {
namespace {

namespace fs = std::filesystem;
using workflow::Error;

const fs::path& CasesRoot() {
  static const fs::path root = fs::path(MIVOTA_SOURCE_DIR) / "tests/cases/workflow";
  return root;
}

// The command line of a case: the command, its options and the source.
struct Command {
  std::string name;
  std::optional<std::string> reference, langid, progname, source;
  bool fill = false;
};

bool ParseCommand(const std::vector<std::string>& args, Command& command, std::string& error) {
  if (args.empty()) {
    error = "no command";
    return false;
  }
  command.name = args[0];
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 == args.size()) return false;
      into = args[++i];
      return true;
    };
    bool ok = true;
    if (arg == "--reference") {
      ok = value(command.reference);
    } else if (arg == "--langid") {
      ok = value(command.langid);
    } else if (arg == "--progname") {
      ok = value(command.progname);
    } else if (arg == "--fill") {
      command.fill = true;
    } else if (!arg.starts_with("--") && !command.source) {
      command.source = arg;
    } else {
      ok = false;
    }
    if (!ok) {
      error = "bad argument " + arg;
      return false;
    }
  }
  return true;
}

// A message as `mivota` gives it: FILE:LINE:COL: error: TEXT, or without a line FILE: error:
// TEXT; an error of the options names the command.
std::string Diagnostic(const Command& command, const Error& error) {
  std::string where = "mivota " + command.name;
  if (error.input == Error::Input::kBase) where = command.reference.value_or("");
  if (error.input == Error::Input::kSource) where = command.source.value_or("");
  if (error.line != 0) {
    where += ":" + std::to_string(error.line) + ":" + std::to_string(error.column);
  }
  return where + ": error: " + error.text + " [" + error.code + "]\n";
}

std::string Listing(const workflow::Status& status) {
  std::string out;
  auto field = [&](const char* name, const std::string& value) {
    out += std::string(name) + ": " + value + "\n";
  };
  field("output", status.output);
  field("langid", status.langid);
  field("total", std::to_string(status.total));
  field("translated", std::to_string(status.translated));
  field("untranslated", std::to_string(status.untranslated));
  field("review", std::to_string(status.review));
  field("obsolete", std::to_string(status.obsolete));
  field("missing", std::to_string(status.missing));
  field("percent", status.Percent());
  return out;
}

// The real mivotac gives the same console and the same files for `source` and for it without
// its marks.
void ExpectCompilesAsWithoutMarks(const std::string& source) {
  struct Compiled {
    RunResult run;
    std::map<std::string, std::string> files;
  };
  auto compile = [](const std::string& bytes) {
    TempDir dir;
    WriteFile(dir / "SOURCE.TXT", bytes);
    Compiled compiled{RunMivotac(dir.path(), {"SOURCE.TXT"}), {}};
    for (const std::string& name : ListDir(dir.path())) {
      if (name != "SOURCE.TXT") compiled.files[name] = ReadFile(dir / name).value_or("");
    }
    return compiled;
  };
  const Compiled marked = compile(source), plain = compile(LiveLines(source));
  EXPECT_EQ(marked.run.status, 0) << "the source does not compile:\n" << marked.run.out;
  EXPECT_EQ(marked.run.status, plain.run.status);
  EXPECT_BYTES(marked.run.out, plain.run.out);
  EXPECT_EQ(marked.files.size(), plain.files.size());
  for (const auto& [name, bytes] : plain.files) {
    const auto found = marked.files.find(name);
    ASSERT_NE(found, marked.files.end()) << "no language file " << name;
    EXPECT_BYTES(found->second, bytes);
  }
}

// What the library gave for a case.
struct LibraryRun {
  std::optional<Error> failed;
  std::string made;                        // by init or update
  std::optional<workflow::Status> status;  // of status
  std::string errors;                      // the case's stderr
};

// A report as the command writes it: the case's form without the code of the kind, and code page
// 437 bytes shown as characters.
std::string CommandReport(const std::string& errors) {
  std::string report;
  for (std::size_t at = 0, end; (end = errors.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = errors.substr(at, end - at);
    const std::size_t code = line.rfind(" [");
    if (code != std::string::npos && line.ends_with(']')) line.erase(code);
    report += Shown(line) + "\n";
  }
  return report;
}

// The real mivota, run on the files of the case with its command line, does what the library did:
// init writes the source made to standard output, after the line that declares its base, update
// replaces the source with it, status gives the same counts as JSON, and a refusal gives the same
// report and changes nothing.
void ExpectCommandAgrees(const GoldenCase& golden, const Command& command,
                         const LibraryRun& library) {
  SCOPED_TRACE("the real mivota with the command line of the case");
  TempDir dir;
  std::vector<std::string> names;
  for (const CaseInput& input : golden.inputs) {
    WriteFile(dir / input.path, input.bytes);
    names.push_back(input.path);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> args = golden.args;
  if (command.name == "status") args.insert(args.end(), {"--format", "json"});
  const RunResult run = RunMivota(dir.path(), args);
  EXPECT_EQ(run.status, library.failed ? 1 : 0) << run.err;
  EXPECT_BYTES(run.err, CommandReport(library.errors));
  EXPECT_EQ(ListDir(dir.path()), names) << "only the inputs stand in the directory";

  if (command.name == "init") {
    // The command names the base on the new source's first line, from the current directory.
    EXPECT_BYTES(
        run.out,
        library.failed ? "" : "; base: " + command.reference.value_or("") + "\r\n" + library.made);
  } else if (command.name == "update") {
    EXPECT_EQ(run.out, "");
    const auto source =
        std::find_if(golden.inputs.begin(), golden.inputs.end(),
                     [&](const CaseInput& input) { return input.path == command.source; });
    ASSERT_NE(source, golden.inputs.end());
    EXPECT_BYTES(ReadFile(dir / source->path).value_or(""),
                 library.failed ? source->bytes : library.made);
  } else {
    using Json = nlohmann::ordered_json;
    Json sources = Json::array();
    if (library.status) {
      const workflow::Status& s = *library.status;
      sources.push_back({{"file", command.source.value_or("")},
                         {"output", Shown(s.output)},
                         {"langid", Shown(s.langid)},
                         {"total", s.total},
                         {"translated", s.translated},
                         {"untranslated", s.untranslated},
                         {"review", s.review},
                         {"obsolete", s.obsolete},
                         {"missing", s.missing},
                         {"percent", std::stod(s.Percent())}});
    }
    const Json expected = {{"sources", sources}};
    EXPECT_EQ(Json::parse(run.out), expected) << run.out;
  }
}

class WorkflowCase : public testing::TestWithParam<std::string> {};

TEST_P(WorkflowCase, RunsAsTheCaseFileSays) {
  const fs::path path = CasesRoot() / GetParam();
  SCOPED_TRACE(path.string());
  const std::optional<std::string> text = ReadFile(path.string());
  ASSERT_TRUE(text.has_value()) << "cannot read the case file";
  GoldenCase golden;
  std::string error;
  ASSERT_TRUE(ParseCase(*text, golden, error)) << error;
  Command command;
  ASSERT_TRUE(ParseCommand(golden.args, command, error)) << error;
  std::map<std::string, std::string> files;
  for (const CaseInput& input : golden.inputs) files[input.path] = input.bytes;
  auto file = [&](const std::optional<std::string>& name) -> std::optional<std::string_view> {
    if (!name) return std::nullopt;
    const auto found = files.find(*name);
    if (found == files.end()) {
      ADD_FAILURE() << "the case has no file " << *name;
      return std::nullopt;
    }
    return found->second;
  };

  CaseRun actual;
  std::optional<Error> failed;
  std::string made;  // the source that init or update made
  std::optional<workflow::Status> counted;
  if (command.name == "init") {
    workflow::InitOptions options{command.langid.value_or(""), command.progname, command.fill};
    failed = workflow::Init(file(command.reference).value_or(""), options, made);
  } else if (command.name == "update") {
    std::vector<workflow::Warning> warnings;
    failed = workflow::Update(file(command.reference).value_or(""),
                              file(command.source).value_or(""), {command.fill}, made, &warnings);
    for (const workflow::Warning& warning : warnings) {
      actual.errors += command.source.value_or("") + ":" + std::to_string(warning.line) + ":" +
                       std::to_string(warning.column) + ": warning: " + warning.text + " [" +
                       warning.code + "]\n";
    }
  } else if (command.name == "status") {
    workflow::Status status;
    failed =
        workflow::GetStatus(file(command.reference), file(command.source).value_or(""), status);
    if (!failed) {
      actual.console = Listing(status);
      counted = status;
    }
  } else {
    FAIL() << "unknown command " << command.name;
  }
  if (failed) {
    actual.status = 1;
    actual.errors += Diagnostic(command, *failed);
  } else if (command.name != "status") {
    actual.console = made;
  }

  if (!failed && command.name != "status") {
    const std::string_view base = file(command.reference).value_or("");
    std::string again;
    ASSERT_FALSE(workflow::Update(base, made, {command.fill}, again));
    SCOPED_TRACE("a second update must change nothing");
    EXPECT_BYTES(again, made);
    workflow::Status status;
    ASSERT_FALSE(workflow::GetStatus(base, made, status));
    EXPECT_EQ(status.missing, 0u) << "the source lacks strings of the base";
    ExpectCompilesAsWithoutMarks(made);
  }

  ExpectCommandAgrees(golden, command, {failed, made, counted, actual.errors});

  JudgeCaseRun(path.string(), *text, golden, actual);
}

INSTANTIATE_TEST_SUITE_P(Golden, WorkflowCase,
                         testing::ValuesIn(FindCaseFiles(CasesRoot().string())), CaseTestName);

}  // namespace
}  // namespace mivota::test
