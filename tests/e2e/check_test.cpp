// mivota check end to end: the real binary on real files. What one run on a few files gives, byte
// for byte, is in the golden cases (tests/cases/mivota/check); here stand what they cannot hold:
// the bound of the findings shown, links, the JSON document, the bundled examples and the
// agreement with the compiler.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace mivota::test {
namespace {

const std::string kHead = "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n";

RunResult RunCheck(const std::string& cwd, std::vector<std::string> args) {
  args.insert(args.begin(), "check");
  return RunMivota(cwd, args);
}

// A finding of a line of S.TXT: its prefix and text, the line as shown and the caret under the
// column.
std::string At(int line, int column, std::string_view text, std::string_view shown) {
  return "S.TXT:" + std::to_string(line) + ":" + std::to_string(column) + ": " + std::string(text) +
         "\n" + std::string(shown) + "\n" + std::string(static_cast<std::size_t>(column - 1), ' ') +
         "^\n";
}

std::string Texts(int count, std::size_t size) {
  std::string lines;
  for (int n = 1; n <= count; ++n) {
    lines += std::to_string(n) + ": \"" + std::string(size, 'x') + "\"\r\n";
  }
  return lines;
}

// A source shows at most 1,000 findings and its first error, and says how many more it has; each
// source counts for itself, and the counts hold every finding.
TEST(Check, ShowsAThousandFindingsOfASourceBesidesItsFirstError) {
  TempDir dir;
  // Comment lines of 256 bytes: one warning each.
  const std::string comment = ";" + std::string(255, 'c');
  std::string lines;
  for (int i = 0; i < 1500; ++i) lines += comment + "\r\n";
  WriteFile(dir / "S.TXT", kHead + lines + "x\r\n" + lines);
  WriteFile(dir / "T.TXT", "LANGID: \"deu\"\r\nPROGNAME: \"edit\"\r\n" + lines);
  const std::string warning = "warning: line of 256 bytes: mivotac reads only its first 255";
  const std::string shown = comment.substr(0, 255);
  std::string expected;
  for (int line = 3; line < 1003; ++line) expected += At(line, 256, warning, shown);
  expected += At(1503, 2,
                 "error: missing '\"': the tag must be followed by a space and a value in double "
                 "quotes",
                 "x");
  expected += "S.TXT: warning: 2000 more findings not shown\n";
  std::string t;
  for (int line = 3; line < 1003; ++line) t += At(line, 256, warning, shown);
  for (std::size_t at = 0; (at = t.find("S.TXT:", at)) != std::string::npos; ++at) t[at] = 'T';
  expected += t + "T.TXT: warning: 500 more findings not shown\n";

  const RunResult run = RunCheck(dir.path(), {"S.TXT", "T.TXT"});
  EXPECT_BYTES(run.err, expected);
  EXPECT_EQ(run.status, 1);

  const RunResult json = RunCheck(dir.path(), {"--format=json", "S.TXT", "T.TXT"});
  const nlohmann::json document = nlohmann::json::parse(json.out);
  ASSERT_EQ(document["findings"].size(), 2001u);
  EXPECT_EQ(document["findings"][1000]["line"], 1503);
  EXPECT_EQ(document["findings"][1000]["severity"], "error");
  EXPECT_EQ(document["findings"][1001]["file"], "T.TXT");
  EXPECT_EQ(document["errors"], 1);
  EXPECT_EQ(document["warnings"], 4500);
  EXPECT_EQ(document["omitted"], 2500);
  EXPECT_EQ(json.err, "");

  // Errors among those not shown make the line an error.
  std::string errors;
  for (int i = 0; i < 1001; ++i) errors += "x\r\n";
  WriteFile(dir / "U.TXT", kHead + errors);
  const RunResult many_errors = RunCheck(dir.path(), {"U.TXT"});
  EXPECT_TRUE(many_errors.err.ends_with("U.TXT: error: 1 more finding not shown\n"))
      << many_errors.err.substr(many_errors.err.size() - 200);

  // What --ignore leaves out is no finding at all.
  const RunResult ignored = RunCheck(dir.path(), {"--ignore=long-line", "S.TXT", "T.TXT"});
  EXPECT_BYTES(ignored.err, At(1503, 2,
                               "error: missing '\"': the tag must be followed by a space and a "
                               "value in double quotes",
                               "x"));
}

// A translation whose output name is the base language's own gets a warning; the base itself,
// under another name through a link, is none.
TEST(Check, TheBaseUnderAnotherNameIsNoTranslationThatReplacesItsFile) {
  TempDir dir;
  WriteFile(dir / "EN.TXT", kHead + "1: \"one\"\r\n");
  ASSERT_EQ(::symlink("EN.TXT", (dir / "S.TXT").c_str()), 0);
  const RunResult run = RunCheck(dir.path(), {"--werror", "--reference", "EN.TXT", "S.TXT"});
  EXPECT_BYTES(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(Check, WritesOneJsonDocument) {
  TempDir dir;
  WriteFile(dir / "S.TXT", kHead + "1: \"a\"\r\n2: \"%x\"\r\n1: \"b\"\r\n");
  WriteFile(dir / "T.TXT", "PROGNAME: \"x\"\r\nx");
  const RunResult run = RunCheck(dir.path(), {"--format", "json", "--stats", "S.TXT", "T.TXT"});
  EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json::parse(R"({
    "findings": [
      {"file": "S.TXT", "line": 4, "column": 5, "severity": "error",
       "code": "unknown-placeholder",
       "message": "unknown placeholder '%x': the placeholders are %E, %L, %N, %R, %S, %Y"},
      {"file": "S.TXT", "line": 5, "column": 1, "severity": "warning", "code": "repeated-text",
       "message": "string 1 given another text line apart from its earlier ones (first in line 3): mivotac joins their texts"},
      {"file": "T.TXT", "line": 2, "column": 2, "severity": "error", "code": "missing-quote",
       "message": "missing '\"': the tag must be followed by a space and a value in double quotes"},
      {"file": "T.TXT", "line": null, "column": null, "severity": "warning",
       "code": "missing-keyword", "message": "no LANGID: line: the output name is 'X.'"}
    ],
    "stats": [
      {"file": "S.TXT", "output": "EDIT.ENG", "entries": 2, "text_lines": 2, "bytes": 2,
       "offset_limit_percent": 0.0},
      {"file": "T.TXT", "output": "X.", "entries": 0, "text_lines": 0, "bytes": 0,
       "offset_limit_percent": 0.0}
    ],
    "errors": 2,
    "warnings": 2,
    "omitted": 0
  })"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 1);
}

TEST(Check, JsonOfNamesAndTextsThatAreNoUtf8) {
  TempDir dir;
  // A file name of a byte that is no UTF-8, and a source line of code page 437 bytes.
  WriteFile(dir / "\xFF.TXT", kHead + "1: \"\x84%q\"\r\n");
  const RunResult run = RunCheck(dir.path(), {"--format=json", "--stats", "\xFF.TXT"});
  const nlohmann::json json = nlohmann::json::parse(run.out);
  ASSERT_EQ(json["findings"].size(), 1u) << run.out;
  EXPECT_EQ(json["findings"][0]["file"], "\xEF\xBF\xBD.TXT");  // U+FFFD
  EXPECT_EQ(json["stats"][0]["file"], "\xEF\xBF\xBD.TXT");
  EXPECT_EQ(json["findings"][0]["message"],
            "unknown placeholder '%q': the placeholders are %E, %L, %N, %R, %S, %Y");
  EXPECT_EQ(json["errors"], 1);
  EXPECT_EQ(run.status, 1);
}

TEST(Check, IgnoreLeavesOutTheWarningsOfACode) {
  TempDir dir;
  WriteFile(dir / "S.TXT", kHead + "YESDEF: \"Yes\"\r\nNODEF: \"No\"\r\n12 \"x\"\r\n");
  struct Case {
    std::vector<std::string> ignore;
    std::vector<std::string> codes;  // of the findings left, in their order
    int status;                      // with --werror
  };
  const Case cases[] = {
      {{}, {"value-cut", "value-cut", "no-terminator"}, 1},
      {{"--ignore", "value-cut"}, {"no-terminator"}, 1},
      {{"--ignore=value-cut", "--ignore", "no-terminator"}, {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--werror", "--format", "json", "S.TXT"};
    args.insert(args.end(), c.ignore.begin(), c.ignore.end());
    const RunResult run = RunCheck(dir.path(), args);
    std::vector<std::string> codes;
    const nlohmann::json json = nlohmann::json::parse(run.out);
    for (const auto& finding : json["findings"]) codes.push_back(finding["code"]);
    EXPECT_EQ(codes, c.codes) << run.out;
    EXPECT_EQ(json["warnings"], c.codes.size());
    EXPECT_EQ(run.status, c.status) << run.out;
  }
}

TEST(Check, TheBundledExamplesPassAsAGate) {
  const std::string examples = MIVOTA_EXAMPLES_DIR;
  const RunResult run = RunCheck(examples, {"--werror", "*.TXT"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  const RunResult against = RunCheck(examples, {"--werror", "--reference=ENGLISH.TXT", "*.TXT"});
  EXPECT_EQ(against.err, "");
  EXPECT_EQ(against.status, 0);
}

// For sources with one error each, the first error of the check is the one mivotac stops on: the
// same line and the same kind of message.
TEST(Check, AgreesWithTheCompiler) {
  const std::map<std::string, std::vector<std::string>> kinds = {
      {"Missing \" in line #", {"missing-quote"}},
      {"Unrecognised info on line #", {"unrecognised-tag"}},
      {"Illegal StringTag in line #", {"illegal-string-tag"}},
      {"Missing argument in line #", {"missing-argument"}},
      {"Unknown indentifier in line #", {"unknown-placeholder"}},
      {"Couldn't write languagefile.", {"output-name", "same-file"}},
      {"Language file too large.", {"too-large"}},
  };
  const std::vector<std::string> sources = {
      kHead + "1: \"x\"\r\n2:\"y\"\r\n",
      kHead + "1: \"x\r\n",
      kHead + "   \r\n",
      "\t\r\n" + kHead,
      kHead + " ; comment\r\n",
      "\r\n;\r\n" + kHead + "1 \"x\"\r\n",
      kHead + "langid \"x\"\r\n",
      kHead + "BRACKLEFT \"x\"\r\n",
      kHead + " 1: \"x\"\r\n",
      kHead + "0: \"x\"\r\n",
      kHead + "65536: \"x\"\r\n",
      kHead + "1A: \"x\"\r\n",
      kHead + "12++ \"x\"\r\n",
      kHead + "0000000001: \"x\"\r\n",
      kHead + "1: \"100%\"\r\n",
      kHead + "1+ \"%E%\"\r\n",
      kHead + "1: \"%l then %q\"\r\n",
      kHead + "1: \"%\x82\"\r\n",
      kHead + "1: \"" + std::string(260, 'x') + "\"\r\n",
      "1: \"x\"\n2: \"%q\"\n",
      "LANGID: \"eng\"\r\nPROGNAME: \"a/b\"\r\n",
      std::string("LANGID: \"eng\"\r\nPROGNAME: \"a\0z\"\r\n", 32),
      "PROGNAME: \"\"\r\n",
      "LANGID: \"eng\"\r\n1: \"x\"\r\n",
      "LANGID: \"eng\"\nPROGNAME: \"edit\"\n1: \"x\"\n",
      "PROGNAME: \"..\"\r\nLANGID: \"eng\"\r\n",
      kHead + Texts(266, 248),
  };
  for (const std::string& source : sources) {
    SCOPED_TRACE(testing::PrintToString(source.substr(0, 80)));
    TempDir dir;
    WriteFile(dir / "S.TXT", source);
    const RunResult compiled = RunMivotac(dir.path(), {"S.TXT"});
    // The last marked line is the error; a placeholder fault adds its caret report after it.
    ASSERT_EQ(compiled.status, 1);
    const std::size_t mark = compiled.out.rfind("\xFE ");
    ASSERT_NE(mark, std::string::npos) << compiled.out;
    std::string message = compiled.out.substr(mark + 2, compiled.out.find('\r', mark) - mark - 2);
    const std::size_t digits = message.find_last_not_of("0123456789") + 1;
    const nlohmann::json line = digits == message.size()
                                    ? nlohmann::json()
                                    : nlohmann::json(std::stoi(message.substr(digits)));
    message.resize(digits);
    const RunResult checked = RunCheck(dir.path(), {"--format", "json", "S.TXT"});
    const nlohmann::json findings = nlohmann::json::parse(checked.out)["findings"];
    const auto first = std::find_if(findings.begin(), findings.end(),
                                    [](const auto& f) { return f["severity"] == "error"; });
    ASSERT_NE(first, findings.end()) << checked.out;
    EXPECT_EQ((*first)["line"], line) << compiled.out << checked.out;
    const auto kind = kinds.find(message);
    ASSERT_NE(kind, kinds.end()) << message;
    EXPECT_NE(std::find(kind->second.begin(), kind->second.end(), (*first)["code"]),
              kind->second.end())
        << compiled.out << checked.out;
  }
}

}  // namespace
}  // namespace mivota::test
