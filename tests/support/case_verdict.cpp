/*
 * Judges one run of a program against its golden case and reports to GoogleTest. JudgeCaseRun
 * accepts an equal run; otherwise it rewrites the case file if the environment asks for that, or
 * fails with the differences as text and as bytes. Equal and rewritten cases must also have a file
 * name that agrees with the exit status.
 */
#include "tests/support/case_verdict.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "tests/support/run.h"

namespace mivota::test {
namespace {

bool UpdateRequested() {
  const char* flag = std::getenv("MIVOTA_UPDATE_CASES");
  return flag != nullptr && std::string_view(flag) == "1";
}

// What differs: the unified diff of both as case text, then the bytes around the first
// difference of each part that differs.
std::string Differences(const CaseRun& expected, const CaseRun& actual) {
  std::string out = UnifiedDiff(RenderRun(expected), RenderRun(actual));
  auto bytes = [&](const std::string& what, const std::string& want, const std::string& got) {
    if (want != got) out += what + ":\n" + HexDiff(want, got);
  };
  bytes("console", expected.console, actual.console);
  bytes("stderr", expected.errors, actual.errors);
  // An output that only one side has appears in the unified diff alone, as there are no bytes to
  // set against it.
  for (const auto& [name, want] : expected.outputs) {
    const auto got = actual.outputs.find(name);
    if (got != actual.outputs.end()) bytes("output " + EscapeLine(name), want, got->second);
  }
  return out;
}

}  // namespace

std::string CaseTestName(const testing::TestParamInfo<std::string>& info) {
  std::string name = std::filesystem::path(info.param).replace_extension().generic_string();
  for (char& c : name) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) c = '_';
  }
  return name;
}

void JudgeCaseRun(const std::string& path, std::string_view text, const GoldenCase& golden,
                  const CaseRun& actual) {
  const bool bad = std::filesystem::path(path).filename().string().starts_with("bad-");
  if (actual == golden.expected) {
    EXPECT_EQ(bad, actual.status != 0) << "a case is named bad-* exactly when its run fails";
    return;
  }
  if (UpdateRequested()) {
    // `text` must be what `golden` was parsed from, since its stored offset decides which part is
    // kept.
    WriteFile(path, RewriteCase(text, golden, actual));
    std::cout << "rewrote " << path << "\n";
    EXPECT_EQ(bad, actual.status != 0) << "rename the case: bad-* exactly when its run fails";
    return;
  }
  ADD_FAILURE() << "the run differs from the case (MIVOTA_UPDATE_CASES=1 rewrites it):\n"
                << Differences(golden.expected, actual);
}

}  // namespace mivota::test
