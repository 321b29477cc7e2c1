// What `mivota check --reference` says of the marks and line breaks of a translation, from what it
// keeps of both sources as they stream, held equal to what the translation workflow says of them
// with both sources whole (workflow::TranslationWarnings), on the pairs of the golden cases of
// update and check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/case_file.h"
#include "tests/support/run.h"
#include "textutil/cp437.h"
#include "tools/workflow/workflow.h"

namespace mivota::test {
namespace {

namespace fs = std::filesystem;
using Warning = std::tuple<std::size_t, std::string, std::string>;  // line, code, text

// The workflow gives the text of a warning as code page 437 bytes, while the JSON report holds
// UTF-8, so the expected text is converted before the two are compared. The cast matters where
// char is signed: the byte 0x84 would otherwise reach the table as a negative number.
std::string Utf8(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

TEST(CheckWorkflowWarnings, AreThoseOfTheWorkflowOnThePairsOfTheGoldenCases) {
  std::size_t pairs = 0, warned = 0;
  for (const std::string folder : {"workflow/update", "mivota/check", "mivota/update"}) {
    const fs::path root = fs::path(MIVOTA_SOURCE_DIR) / "tests/cases" / folder;
    if (!fs::exists(root)) continue;
    for (const std::string& name : FindCaseFiles(root.string())) {
      SCOPED_TRACE(folder + "/" + name);
      GoldenCase golden;
      std::string error;
      ASSERT_TRUE(ParseCase(ReadFile((root / name).string()).value_or(""), golden, error));
      const auto reference = std::find(golden.args.begin(), golden.args.end(), "--reference");
      // A case counts only if --reference is followed by a value; the file to check is then taken
      // to be the last argument.
      if (reference == golden.args.end() || reference + 1 == golden.args.end()) continue;
      const std::string& base_name = *(reference + 1);
      const std::string& source_name = golden.args.back();
      // Looks a name up among the files the case makes, giving nullptr for a directory or for a
      // name that is not among them.
      const auto input = [&](const std::string& file) -> const CaseInput* {
        for (const CaseInput& i : golden.inputs) {
          if (i.path == file && !i.is_directory) return &i;
        }
        return nullptr;
      };
      const CaseInput* base = input(base_name);
      const CaseInput* source = input(source_name);
      // Equal pointers mean that one file is both reference and source, which is no pair to
      // compare.
      if (base == nullptr || source == nullptr || base == source) continue;
      ++pairs;
      std::vector<Warning> expected;
      for (const workflow::Warning& w : workflow::TranslationWarnings(base->bytes, source->bytes)) {
        expected.emplace_back(w.line, w.code, Utf8(w.text));
      }
      TempDir dir;
      MakeCaseInputs(golden, dir.path());
      const RunResult run =
          RunMivota(dir.path(), {"check", "--format=json", "--reference", base_name, source_name});
      // With exceptions turned off, output that is no JSON gives a discarded value, so the next
      // check can fail with the output of the run.
      const nlohmann::json findings = nlohmann::json::parse(run.out, nullptr, false);
      ASSERT_FALSE(findings.is_discarded()) << run.out << run.err;
      std::vector<Warning> actual;
      for (const nlohmann::json& f : findings["findings"]) {
        const std::string code = f["code"];
        // Findings on the reference file and those with other codes have no counterpart in the
        // workflow's list.
        if (f["file"] != source_name || (code != "mark-text" && code != "line-breaks")) continue;
        actual.emplace_back(f["line"].get<std::size_t>(), code, f["message"]);
      }
      // Only the order is levelled: both lists stay vectors, so a warning given twice on one side
      // and once on the other still fails.
      std::sort(expected.begin(), expected.end());
      std::sort(actual.begin(), actual.end());
      EXPECT_EQ(actual, expected);
      warned += expected.empty() ? 0 : 1;
    }
  }
  // A missing folder is skipped above, so without these floors the test would pass with nothing
  // compared.
  EXPECT_GT(pairs, 20u);
  EXPECT_GT(warned, 2u);
}

}  // namespace
}  // namespace mivota::test
