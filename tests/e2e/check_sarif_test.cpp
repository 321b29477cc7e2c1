// mivota check --format=sarif: the log of every golden input of check, validated by the SARIF
// multitool (npm, @microsoft/sarif-multitool, from the project's package.json), and each of its
// results held against the finding of --format=json at the same place, one to one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/support/case_file.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The validator's binary; npm may install it without its run bit.
std::string Multitool() {
  const fs::path tool =
      fs::path(MIVOTA_SOURCE_DIR) / "node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool";
  struct stat st {};
  if (stat(tool.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) == 0) {
    chmod(tool.c_str(), st.st_mode | S_IXUSR);
  }
  return tool.string();
}

// The best-practice warnings of the validator that the logs leave standing, and why.
const std::set<std::string> kStanding = {
    // A finding of a whole source (a string of the base that it lacks, an output name shared
    // with another source) has no region: its place is the file, and the check, which reads a
    // source as a stream, gives no count of its lines to span.
    "SARIF2017",
};

// `uri` with its %HH escapes undone.
std::string Unescaped(const std::string& uri) {
  std::string out;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size()) {
      out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

TEST(CheckSarif, TheLogsOfTheCheckCasesValidateAndMatchTheJsonFindingsOneToOne) {
  const std::string tool = Multitool();
  ASSERT_TRUE(fs::exists(tool)) << tool << " is missing: run scripts/install-deps";
  TempDir logs;
  std::vector<std::string> validated;
  const fs::path cases = fs::path(MIVOTA_SOURCE_DIR) / "tests/cases/mivota/check";
  std::size_t n = 0;
  for (const std::string& name : FindCaseFiles(cases.string())) {
    SCOPED_TRACE(name);
    GoldenCase golden;
    std::string error;
    ASSERT_TRUE(ParseCase(ReadFile((cases / name).string()).value_or(""), golden, error)) << error;
    // A usage error writes no log; a case of the other forms or of standard input has its own.
    std::vector<std::string> args(golden.args.begin() + 1, golden.args.end());
    const bool other = std::any_of(args.begin(), args.end(), [](const std::string& arg) {
      return arg == "-" || arg.starts_with("--format") || arg == "--stats" || arg == "--help" ||
             arg == "--version";
    });
    if (golden.expected.status == 2 || other) continue;
    TempDir dir;
    MakeCaseInputs(golden, dir.path());
    std::vector<std::string> sarif_args = {"check", "--format=sarif"},
                             json_args = {"check", "--format=json"};
    sarif_args.insert(sarif_args.end(), args.begin(), args.end());
    json_args.insert(json_args.end(), args.begin(), args.end());
    const RunResult sarif = RunMivota(dir.path(), sarif_args);
    const RunResult json = RunMivota(dir.path(), json_args);
    EXPECT_EQ(sarif.status, json.status);
    EXPECT_EQ(sarif.err, json.err);
    const std::string log = logs / ("case" + std::to_string(++n) + ".sarif");
    WriteFile(log, sarif.out);
    validated.push_back(log);

    const Json parsed = Json::parse(sarif.out, nullptr, false);
    const Json findings = Json::parse(json.out, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    ASSERT_FALSE(findings.is_discarded());
    const Json& run = parsed["runs"][0];
    EXPECT_EQ(run["columnKind"], "unicodeCodePoints");
    EXPECT_EQ(run["originalUriBaseIds"]["%SRCROOT%"]["uri"],
              "file://" + fs::canonical(dir.path()).string() + "/");
    const Json& results = run["results"];
    ASSERT_EQ(results.size(), findings["findings"].size());
    for (std::size_t i = 0; i < results.size(); ++i) {
      const Json& result = results[i];
      const Json& finding = findings["findings"][i];
      SCOPED_TRACE(finding.dump());
      EXPECT_EQ(result["ruleId"], finding["code"]);
      EXPECT_EQ(run["tool"]["driver"]["rules"][result["ruleIndex"].get<std::size_t>()]["id"],
                finding["code"]);
      EXPECT_EQ(result["level"], finding["severity"]);
      EXPECT_EQ(result["message"]["text"], finding["message"]);
      const Json& physical = result["locations"][0]["physicalLocation"];
      EXPECT_EQ(physical["artifactLocation"]["uriBaseId"], "%SRCROOT%");
      const fs::path root = dir.path();
      EXPECT_EQ((root / Unescaped(physical["artifactLocation"]["uri"])).lexically_normal(),
                (root / finding["file"].get<std::string>()).lexically_normal());
      if (finding["line"].is_null()) {
        EXPECT_FALSE(physical.contains("region"));
      } else {
        EXPECT_EQ(physical["region"]["startLine"], finding["line"]);
        EXPECT_EQ(physical["region"]["startColumn"], finding["column"]);
      }
    }
  }
  ASSERT_GT(validated.size(), 20u);

  const std::string out = logs / "validation.sarif";
  std::vector<std::string> argv = {tool, "validate", "-o", out};
  argv.insert(argv.end(), validated.begin(), validated.end());
  RunOptions options;
  options.argv = argv;
  const RunResult validation = mivota::test::Run(options);
  ASSERT_EQ(validation.status, 0) << validation.out << validation.err;
  const Json report = Json::parse(ReadFile(out).value_or(""), nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << validation.out;
  for (const Json& run : report["runs"]) {
    for (const Json& result : run["results"]) {
      EXPECT_NE(result.value("level", "warning"), "error") << result.dump();
      EXPECT_TRUE(kStanding.contains(result["ruleId"].get<std::string>())) << result.dump();
    }
  }
}

// The file URIs of a log start from --sarif-root: a source below it is a URI reference against
// %SRCROOT%, its bytes escaped, one outside it its absolute file URI.
TEST(CheckSarif, TheUrisStartFromTheSarifRoot) {
  TempDir dir, outside;
  fs::create_directory(dir / "sub");
  const std::string source = "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n1: \"x %q\"\r\n";
  WriteFile(dir / "sub/a b.TXT", source);
  WriteFile(outside / "O.TXT", source);
  const std::string root = fs::canonical(dir.path()).string();
  const RunResult run = RunMivota(
      dir / "sub", {"check", "--format=sarif", "--sarif-root=..", "a b.TXT", outside / "O.TXT"});
  EXPECT_EQ(run.status, 1) << run.err;
  const Json log = Json::parse(run.out, nullptr, false);
  ASSERT_FALSE(log.is_discarded()) << run.out;
  const Json& sarif_run = log["runs"][0];
  EXPECT_EQ(sarif_run["originalUriBaseIds"]["%SRCROOT%"]["uri"], "file://" + root + "/");
  ASSERT_EQ(sarif_run["results"].size(), 2u);
  const Json& below = sarif_run["results"][0]["locations"][0]["physicalLocation"];
  EXPECT_EQ(below["artifactLocation"]["uri"], "sub/a%20b.TXT");
  EXPECT_EQ(below["artifactLocation"]["uriBaseId"], "%SRCROOT%");
  EXPECT_EQ(below["region"]["startLine"], 3);
  EXPECT_EQ(below["region"]["startColumn"], 7);
  const Json& beyond = sarif_run["results"][1]["locations"][0]["physicalLocation"];
  EXPECT_EQ(beyond["artifactLocation"]["uri"], "file://" + outside / "O.TXT");
  EXPECT_FALSE(beyond["artifactLocation"].contains("uriBaseId"));

  // The option belongs to that form alone.
  EXPECT_EQ(RunMivota(dir.path(), {"check", "--sarif-root=..", "sub/a b.TXT"}).status, 2);
}

}  // namespace
}  // namespace mivota::test
