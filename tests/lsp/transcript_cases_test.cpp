// The golden transcripts of the language server: every *.case file below tests/cases/lsp is one
// run of the real `mivota lsp` (tests/cases/lsp/README.md): its input `client` holds the client's
// messages, one a line, which the test frames and sends on standard input; the server's messages
// are compared one a line, each checked to be framed by its exact length. With
// MIVOTA_UPDATE_CASES=1 in the environment a case that differs is rewritten from its run instead,
// for review with git diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/case_file.h"
#include "tests/support/case_verdict.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kClient = "client";
// Stands for the directory of the run in the client's messages and the server's.
constexpr std::string_view kDirMark = "$DIR";

const fs::path& CasesRoot() {
  static const fs::path root = fs::path(MIVOTA_SOURCE_DIR) / "tests/cases/lsp";
  return root;
}

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The bytes on standard input: each line of `client` that begins with '{' or '[' framed as a
// message, every other line as it is, LF included (a header of one's own, a stream cut short).
std::string StandardInput(std::string_view client) {
  std::string in;
  for (std::size_t at = 0; at < client.size();) {
    const std::size_t end = std::min(client.find('\n', at), client.size());
    const std::string_view line = client.substr(at, end - at);
    if (line.starts_with('{') || line.starts_with('[')) {
      in += "Content-Length: " + std::to_string(line.size()) + "\r\n\r\n";
      in += line;
    } else {
      in += client.substr(at, end + 1 - at);  // with its LF
    }
    at = end + 1;
  }
  return in;
}

// The server's messages one a line, or what is wrong with their framing.
std::string Unframed(std::string_view out) {
  std::string lines;
  while (!out.empty()) {
    constexpr std::string_view kHeader = "Content-Length: ";
    const std::size_t blank = out.find("\r\n\r\n");
    if (!out.starts_with(kHeader) || blank == std::string_view::npos) {
      return lines + "(no header: " + std::string(out) + ")\n";
    }
    const std::string number(out.substr(kHeader.size(), blank - kHeader.size()));
    const std::size_t length = std::stoul(number);
    out.remove_prefix(blank + 4);
    if (length > out.size()) return lines + "(cut short: " + std::string(out) + ")\n";
    lines += std::string(out.substr(0, length)) + "\n";
    out.remove_prefix(length);
  }
  return lines;
}

class LspTranscript : public testing::TestWithParam<std::string> {};

TEST_P(LspTranscript, RunsAsTheCaseFileSays) {
  const fs::path path = CasesRoot() / GetParam();
  SCOPED_TRACE(path.string());
  const std::optional<std::string> text = ReadFile(path.string());
  ASSERT_TRUE(text.has_value());
  GoldenCase golden;
  std::string error;
  ASSERT_TRUE(ParseCase(*text, golden, error)) << error;
  const auto client = std::ranges::find(golden.inputs, kClient, &CaseInput::path);
  ASSERT_NE(client, golden.inputs.end()) << "a transcript has an input 'client'";

  TempDir dir;
  MakeCaseInputs(golden, dir.path());
  const std::string in = StandardInput(Replaced(client->bytes, kDirMark, dir.path()));
  const RunResult run = RunMivota(dir.path(), golden.args, in);
  ASSERT_EQ(run.signal, 0);
  CaseRun actual;
  actual.status = run.status;
  actual.console = Replaced(Unframed(run.out), dir.path(), kDirMark);
  actual.errors = run.err;
  // The server writes no file.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = entry.path().lexically_relative(dir.path()).generic_string();
    if (entry.is_regular_file() &&
        std::ranges::find(golden.inputs, name, &CaseInput::path) == golden.inputs.end()) {
      actual.outputs[name] = ReadFile(entry.path().string()).value_or("");
    }
  }
  JudgeCaseRun(path.string(), *text, golden, actual);
}

INSTANTIATE_TEST_SUITE_P(Golden, LspTranscript,
                         testing::ValuesIn(FindCaseFiles(CasesRoot().string())), CaseTestName);

}  // namespace
}  // namespace mivota::test
