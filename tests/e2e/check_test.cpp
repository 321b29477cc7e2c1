// mivota check end to end: the real binary on real files, its exact output compared.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace mivota::test {
namespace {

using namespace std::string_literals;

const std::string kHead = "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n";
// The head of a translation of a source with kHead.
const std::string kTranslationHead = "LANGID: \"deu\"\r\nPROGNAME: \"edit\"\r\n";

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

struct Case {
  std::string name;
  std::string source;  // of S.TXT
  std::string err;     // what check writes to standard error
  int status;
};

std::vector<Case> ErrorCases() {
  return {
      {"no value after the tag", kHead + "1:\"x\"\r\n",
       At(3, 6,
          "error: missing '\"': the tag runs up to the first space, and no value follows it "
          "(write a space between the tag and the value)",
          "1:\"x\""),
       1},
      {"tab instead of the space", kHead + "1:\t\"x\"\r\n",
       "S.TXT:3:7: error: missing '\"': the tag runs up to the first space, and no value follows "
       "it (write a space between the tag and the value)\n1:\t\"x\"\n  \t   ^\n",
       1},
      {"value without its opening quote", kHead + "1: x\"\r\n",
       At(3, 4, "error: missing '\"': the value must begin with a double quote", "1: x\""), 1},
      {"value without its closing quote", kHead + "1:   \"x\r\n",
       At(3, 6, "error: missing '\"': the value has no closing double quote", "1:   \"x"), 1},
      {"indented line", kHead + "  1: \"x\"\r\n",
       At(3, 3,
          "error: missing '\"': a line that begins with a space has an empty tag, so its value "
          "must come first",
          "  1: \"x\""),
       1},
      {"empty tag", kHead + " \"x\"\r\n",
       At(3, 1, "error: unrecognised line: it begins with a space, so its tag is empty", " \"x\""),
       1},
      {"keyword without its colon", kHead + "Enter \"x\"\r\n",
       At(3, 1,
          "error: unrecognised tag 'Enter': it is no keyword, and a string tag begins with a "
          "digit (the keyword is written 'ENTER:')",
          "Enter \"x\""),
       1},
      {"string number beyond 500", kHead + "501: \"x\"\r\n",
       At(3, 1,
          "error: illegal string tag '501:': a string number is 1 to 500, followed by ':' for a "
          "text line or '+' for a key line",
          "501: \"x\""),
       1},
      {"every placeholder fault of a line", kHead + "7:  \"%x, %%, 100%\"\r\n",
       At(3, 6, "error: unknown placeholder '%x': the placeholders are %E, %L, %N, %R, %S, %Y",
          "7:  \"%x, %%, 100%\"") +
           At(3, 10,
              "error: unknown placeholder '%%': the placeholders are %E, %L, %N, %R, %S, %Y (no "
              "text can hold a literal '%' but through the escape #25)",
              "7:  \"%x, %%, 100%\"") +
           At(3, 17,
              "error: '%' at the end of the text: a placeholder is '%' and one of E, L, N, R, S, "
              "Y",
              "7:  \"%x, %%, 100%\""),
       1},
      {"a fault after placeholders that the check rewrites", kHead + "1: \"%e%l %\xE9\"\r\n",
       At(3, 10,
          "error: unknown placeholder '%\xCE\x98': the placeholders are %E, %L, %N, %R, %S, %Y",
          "1: \"%e%l %\xCE\x98\""),
       1},
      {"output name with a slash", "LANGID: \"eng\"\r\nPROGNAME: \"a/b\"\r\n",
       "S.TXT: error: output name 'A/B.ENG' holds a '/': mivotac refuses to write it\n", 1},
      {"output name with a 0x00 byte", "LANGID: \"e\0\"\r\nPROGNAME: \"edit\"\r\n"s,
       "S.TXT: error: output name 'EDIT.E ' holds a 0x00 byte: mivotac refuses to write it\n", 1},
      {"output name of a hidden file", "LANGID: \"eng\"\r\nPROGNAME: \".edit\"\r\n",
       "S.TXT: error: output name '.EDIT.ENG' begins with '.', a hidden file: mivotac refuses to "
       "write it\n",
       1},
      {"no PROGNAME:", "LANGID: \"eng\"\r\n",
       "S.TXT: warning: no PROGNAME: line: the output name is '.ENG'\n"
       "S.TXT: error: output name '.ENG' begins with '.', as the program name is empty: mivotac "
       "refuses to write it\n",
       1},
      {"no keyword line at all", "1: \"x\"\r\n",
       "S.TXT: warning: no PROGNAME: line: the output name is '.'\n"
       "S.TXT: warning: no LANGID: line: the output name is '.'\n"
       "S.TXT: error: output name '.' begins with '.', as the program name is empty: mivotac "
       "refuses to write it\n",
       1},
      {"texts beyond the offset limit", kHead + Texts(266, 248),
       "S.TXT: error: the texts pass the 65,535-byte offset limit of the language file: string "
       "266 would begin at byte 65720 of the text area\n",
       1},
  };
}

std::vector<Case> WarningCases() {
  const std::string long_value(260, 'y');
  return {
      {"lone LF line ends", "LANGID: \"eng\"\nPROGNAME: \"edit\"\n",
       At(1, 13,
          "warning: LANGID: value 'eng\"\xE2\x97\x99PROGNAME: \"edit' is cut to its first 3 bytes "
          "('ENG')",
          "LANGID: \"eng\"\xE2\x97\x99PROGNAME: \"edit\"\xE2\x97\x99") +
           At(1, 14,
              "warning: line end LF without CR: mivotac reads the rest of the file as one line (2 "
              "LF "
              "in it; save the file with CR LF line ends)",
              "LANGID: \"eng\"\xE2\x97\x99PROGNAME: \"edit\"\xE2\x97\x99") +
           "S.TXT: warning: no PROGNAME: line: the output name is '.ENG'\n"
           "S.TXT: error: output name '.ENG' begins with '.', as the program name is empty: "
           "mivotac refuses to write it\n",
       1},
      {"lone LF before a CR", kHead + "1: \"a\nb\"\r\n",
       At(3, 6,
          "warning: line end LF without CR: mivotac reads everything up to the next CR as one "
          "line (1 LF in it; save the file with CR LF line ends)",
          "1: \"a\xE2\x97\x99"
          "b\""),
       0},
      {"lone LF beyond the bytes kept of a line: no caret, however long the line",
       kHead + ";" + std::string(300, 'c') + "\nx\r\n",
       At(3, 256, "warning: line of 303 bytes: mivotac reads only its first 255",
          ";" + std::string(254, 'c')) +
           "S.TXT:3:302: warning: line end LF without CR: mivotac reads everything up to the next "
           "CR as one line (1 LF in it; save the file with CR LF line ends)\n",
       0},
      {"byte order mark", "\xEF\xBB\xBF;\r\n" + kHead,
       At(1, 1,
          "warning: UTF-8 byte order mark: mivotac reads code page 437, and these bytes become "
          "part of the first tag (convert the file with 'mivota convert --to-cp437')",
          "\xE2\x88\xA9\xE2\x95\x97\xE2\x94\x90;") +
           At(1, 5,
              "error: missing '\"': the tag must be followed by a space and a value in double "
              "quotes",
              "\xE2\x88\xA9\xE2\x95\x97\xE2\x94\x90;"),
       1},
      {"UTF-8 text",
       kHead + "1: \"Gr\xC3\xBC\xC3\x9F"
               "e\"\r\n",
       At(3, 7,
          "warning: the bytes of UTF-8 '\xC3\xBC': mivotac reads code page 437, where they are "
          "'\xE2\x94\x9C\xE2\x95\x9D' (convert the file with 'mivota convert --to-cp437')",
          "1: \"Gr\xE2\x94\x9C\xE2\x95\x9D\xE2\x94\x9C\xC6\x92"
          "e\""),
       0},
      {"text lines of one number that stand together",
       kHead + "1: \"a\"\r\n1: \"b\"\r\n\r\n; more\r\n1+ \"k\"\r\n1: \"c\"\r\n", "", 0},
      {"text lines of one number apart, another string between",
       kHead + "1: \"a\"\r\n2: \"x\"\r\n1: \"b\"\r\n",
       At(5, 1,
          "warning: string 1 given another text line apart from its earlier ones (first in line "
          "3): mivotac joins their texts",
          "1: \"b\""),
       0},
      {"text lines of one number apart, a key line of another between",
       kHead + "1: \"a\"\r\n2+ \"x\"\r\n1: \"b\"\r\n1: \"c\"\r\n",
       At(5, 1,
          "warning: string 1 given another text line apart from its earlier ones (first in line "
          "3): mivotac joins their texts",
          "1: \"b\""),
       0},
      {"text lines of one number apart, a keyword line between",
       kHead + "1: \"a\"\r\nYESDEF: \"Y\"\r\n1: \"b\"\r\n",
       At(5, 1,
          "warning: string 1 given another text line apart from its earlier ones (first in line "
          "3): mivotac joins their texts",
          "1: \"b\""),
       0},
      {"keyword given twice, shorter", kHead + "langid: \"d\"\r\n",
       At(3, 1,
          "warning: LANGID: given again (first in line 1): the last value counts, and the header "
          "keeps the bytes of a longer earlier value behind it",
          "langid: \"d\""),
       0},
      {"keyword value cut", kHead + "ENTER: \"Return key!\"\r\n",
       At(3, 19, "warning: ENTER: value 'Return key!' is cut to its first 10 bytes ('Return key')",
          "ENTER: \"Return key!\""),
       0},
      {"one-byte setting given a word", kHead + "YESDEF: \"Yes\"\r\n",
       At(3, 11, "warning: YESDEF: keeps only the first byte of 'Yes' ('Y')", "YESDEF: \"Yes\""),
       0},
      {"joined text cut", kHead + "1: \"" + std::string(250, 'a') + "\"\r\n1: \"bcdefgh\"\r\n",
       At(4, 10, "warning: joined text of string 1 is cut at 255 bytes: its last 2 are lost",
          "1: \"bcdefgh\""),
       0},
      {"key line pushes the text past 255 bytes",
       kHead + "1: \"" + std::string(250, 'a') + "\"\r\n1+ \"abcdef\"\r\n",
       At(4, 4,
          "warning: this key text pushes the stored text of string 1 past 255 bytes: its last 2 "
          "are lost",
          "1+ \"abcdef\""),
       0},
      {"tag without terminator", kHead + "12 \"x\"\r\n",
       At(3, 2,
          "warning: tag '12' has no ':' or '+': its last digit is taken for the terminator, so "
          "this is string 1",
          "12 \"x\""),
       0},
      {"number of 65,536 or more", kHead + "65537: \"x\"\r\n",
       At(3, 1, "warning: string number 65537 is taken modulo 65,536: this is string 1",
          "65537: \"x\""),
       0},
      {"line longer than 255 bytes", kHead + "1: \"x\" " + long_value + "\r\n",
       At(3, 256, "warning: line of 267 bytes: mivotac reads only its first 255",
          "1: \"x\" " + long_value.substr(0, 248)),
       0},
      {"bytes after an end-of-file mark",
       kHead + "\x1A"
               "1: \"x\"\r\n",
       At(3, 1, "warning: end-of-file mark (0x1A): mivotac ignores the 8 bytes after it", ""), 0},
      {"end-of-file mark inside a line", kHead + "1: \"x\"\x1A\r\n",
       At(3, 7, "warning: end-of-file mark (0x1A): mivotac ignores the 2 bytes after it",
          "1: \"x\""),
       0},
      {"no LANGID:", "PROGNAME: \"edit\"\r\n",
       "S.TXT: warning: no LANGID: line: the output name is 'EDIT.'\n", 0},
      {"texts near the offset limit", kHead + Texts(238, 248),
       "S.TXT: warning: the texts use 59024 of the 65,535 bytes (90.1%) that the offsets of the "
       "language file can reach\n",
       0},
  };
}

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "S.TXT", c.source);
    const RunResult run = RunCheck(dir.path(), {"S.TXT"});
    EXPECT_BYTES(run.err, c.err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, c.status);
  }
}

TEST(Check, ReportsEachError) { RunCases(ErrorCases()); }

TEST(Check, ReportsEachWarning) { RunCases(WarningCases()); }

TEST(Check, CleanSourceGivesNoFinding) {
  RunCases({{"clean",
             ";  a comment\r\n" + kHead +
                 "YESDEF: \"Y\"\r\nENTER: \"Return\"\r\n\r\n1: \"Save %s?^G\"\r\n1+ \"yn\"\r\n"
                 "2: \"#41 %e and %n\"\r\n12x \"x\"\x1A",
             "", 0}});
}

TEST(Check, ReportsAllErrorsOfASourceInLineOrder) {
  TempDir dir;
  // A rejected line goes on to the next one; the placeholder fault of line 5 leaves its entry
  // behind, as mivotac would, so string 3 still counts in the stats.
  WriteFile(dir / "S.TXT", kHead + "x \"a\"\r\n1: \"ok\"\r\n3: \"%q\"\r\n;\r\n4: \"b\r\n");
  const RunResult run = RunCheck(dir.path(), {"--stats", "S.TXT"});
  EXPECT_BYTES(
      run.err,
      At(3, 1,
         "error: unrecognised tag 'x': it is no keyword, and a string tag begins with a "
         "digit",
         "x \"a\"") +
          At(5, 5,
             "error: unknown placeholder '%q': the placeholders are %E, %L, %N, %R, %S, "
             "%Y",
             "3: \"%q\"") +
          At(7, 4, "error: missing '\"': the value has no closing double quote", "4: \"b"));
  EXPECT_BYTES(run.out,
               "S.TXT: EDIT.ENG, 2 entries, 1 text line, 2 bytes of text, 0.0% of the offset "
               "limit\n");
  EXPECT_EQ(run.status, 1);
}

TEST(Check, CountsLinesBeyondTheWrapOfTheCompilersLineNumber) {
  TempDir dir;
  std::string source = kHead;
  for (int line = 3; line <= 65536; ++line) source += "\r\n";
  WriteFile(dir / "S.TXT", source + "1 \"x\"\r\n");
  const RunResult run = RunCheck(dir.path(), {"S.TXT"});
  EXPECT_BYTES(run.err,
               "S.TXT:65537:1: error: illegal string tag '1': a string number is 1 to 500, "
               "followed by ':' for a text line or '+' for a key line\n1 \"x\"\n^\n");
}

TEST(Check, ReportsSourcesThatCannotBeCheckedAndGoesOn) {
  TempDir dir;
  WriteFile(dir / "A.TXT", kHead);
  WriteFile(dir / "B.TXT", kHead);
  const RunResult run = RunCheck(dir.path(), {"MISSING.TXT", ".", "A.TXT", "B.TXT"});
  EXPECT_BYTES(run.err,
               "mivota: MISSING.TXT: cannot open: No such file or directory\n"
               "mivota: .: cannot open: Is a directory\n"
               "B.TXT: warning: output name 'EDIT.ENG' is also that of A.TXT: the language file "
               "of one replaces that of the other\n");
  EXPECT_EQ(run.status, 1);
}

TEST(Check, RefusesAnOutputThatIsTheSourceItself) {
  TempDir dir;
  WriteFile(dir / "EDIT.ENG", kHead);
  const RunResult run = RunCheck(dir.path(), {"EDIT.ENG"});
  EXPECT_BYTES(run.err,
               "EDIT.ENG: error: output name 'EDIT.ENG' names this source itself: mivotac "
               "refuses to overwrite it\n");
  EXPECT_EQ(run.status, 1);
}

TEST(Check, ComparesWithTheBaseLanguage) {
  TempDir dir;
  WriteFile(dir / "EN.TXT",
            kHead + "1: \"Save %s?\"\r\n2: \"%n files in %s\"\r\n3: \"Quit\"\r\n4+ \"yn\"\r\n");
  WriteFile(dir / "S.TXT", kTranslationHead +
                               "1: \"Speichern %s?\"\r\n2: \"%N Dateien in %s\"\r\n5: \"extra\"\r\n"
                               "4+ \"jn\"\r\n");
  const RunResult run = RunCheck(dir.path(), {"--reference", "EN.TXT", "S.TXT"});
  EXPECT_BYTES(
      run.err,
      At(4, 1,
         "warning: placeholders of string 2 differ from the base language: %N %s here, "
         "%n %s in EN.TXT line 4",
         "2: \"%N Dateien in %s\"") +
          At(5, 1, "warning: string 5 is not in the base language EN.TXT", "5: \"extra\"") +
          "S.TXT: warning: string 3 of the base language is missing (EN.TXT line 5)\n");
  EXPECT_EQ(run.status, 0);

  const RunResult strict = RunCheck(dir.path(), {"--werror", "--reference=EN.TXT", "S.TXT"});
  EXPECT_EQ(strict.err, run.err);
  EXPECT_EQ(strict.status, 1);
}

TEST(Check, ReportsErrorsOfTheBaseLanguageButNotItsWarnings) {
  TempDir dir;
  WriteFile(dir / "EN.TXT", kHead + "1: \"%x\"\r\nYESDEF: \"Yes\"\r\n");
  WriteFile(dir / "S.TXT", kTranslationHead + "1: \"eins\"\r\n");
  const RunResult run = RunCheck(dir.path(), {"--reference", "EN.TXT", "S.TXT"});
  EXPECT_BYTES(run.err,
               "EN.TXT:3:5: error: unknown placeholder '%x': the placeholders are %E, %L, %N, %R, "
               "%S, %Y\n1: \"%x\"\n    ^\n");
  EXPECT_EQ(run.status, 1);

  // Checked as a source of its own as well, it gets all its findings, once.
  const RunResult both = RunCheck(dir.path(), {"--reference", "EN.TXT", "EN.TXT"});
  EXPECT_BYTES(both.err,
               "EN.TXT:3:5: error: unknown placeholder '%x': the placeholders are %E, %L, %N, %R, "
               "%S, %Y\n1: \"%x\"\n    ^\n"
               "EN.TXT:4:11: warning: YESDEF: keeps only the first byte of 'Yes' ('Y')\n"
               "YESDEF: \"Yes\"\n          ^\n");
}

// What needs the whole source, as the comparison with the base language, follows the findings of
// the lines, in line order of its own, and then come the findings of no line.
TEST(Check, ReportsWhatNeedsTheWholeSourceAfterItsLines) {
  TempDir dir;
  WriteFile(dir / "EN.TXT", kHead + "1: \"One %s\"\r\n2: \"Two\"\r\n");
  WriteFile(dir / "S.TXT", kTranslationHead + "1: \"Eins\"\r\n7: \"Sieben\"\r\nYESDEF: \"Ja\"\r\n");
  const RunResult run = RunCheck(dir.path(), {"--reference", "EN.TXT", "S.TXT"});
  EXPECT_BYTES(
      run.err,
      At(5, 11, "warning: YESDEF: keeps only the first byte of 'Ja' ('J')", "YESDEF: \"Ja\"") +
          At(3, 1,
             "warning: placeholders of string 1 differ from the base language: none here, %s in "
             "EN.TXT line 3",
             "1: \"Eins\"") +
          At(4, 1, "warning: string 7 is not in the base language EN.TXT", "7: \"Sieben\"") +
          "S.TXT: warning: string 2 of the base language is missing (EN.TXT line 4)\n");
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

// A translation whose output name is the base language's own: compiling it replaces the base's
// language file. The base itself, among the sources under any name, is none.
TEST(Check, WarnsOfATranslationThatWouldReplaceTheBaseLanguagesFile) {
  const std::string warning =
      "S.TXT: warning: output name 'EDIT.ENG' is that of the base language EN.TXT: compiling "
      "this source replaces the base language's file (give it a LANGID: of its own)\n";
  struct Case {
    std::string what;
    std::string source;  // of S.TXT; empty: a symbolic link to EN.TXT
    std::vector<std::string> args;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"a copy of the base",
       kHead + "1: \"eins\"\r\n",
       {"--reference", "EN.TXT", "S.TXT"},
       warning,
       0},
      {"a copy with --werror",
       kHead + "1: \"eins\"\r\n",
       {"--werror", "--reference", "EN.TXT", "S.TXT"},
       warning,
       1},
      {"the upper-cased language of the base",
       "LANGID: \"Eng\"\r\nPROGNAME: \"EDIT\"\r\n1: \"x\"\r\n",
       {"--reference", "EN.TXT", "S.TXT"},
       warning,
       0},
      {"left out",
       kHead + "1: \"eins\"\r\n",
       {"--werror", "--ignore=base-output", "--reference", "EN.TXT", "S.TXT"},
       "",
       0},
      {"a language of its own",
       kTranslationHead + "1: \"eins\"\r\n",
       {"--werror", "--reference", "EN.TXT", "S.TXT"},
       "",
       0},
      {"the base among the sources",
       kTranslationHead + "1: \"eins\"\r\n",
       {"--werror", "--reference", "EN.TXT", "EN.TXT", "S.TXT"},
       "",
       0},
      {"the base under another name", "", {"--werror", "--reference", "EN.TXT", "S.TXT"}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "EN.TXT", kHead + "1: \"one\"\r\n");
    if (c.source.empty()) {
      ASSERT_EQ(::symlink("EN.TXT", (dir / "S.TXT").c_str()), 0);
    } else {
      WriteFile(dir / "S.TXT", c.source);
    }
    const RunResult run = RunCheck(dir.path(), c.args);
    EXPECT_BYTES(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
  }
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

TEST(Check, UsageErrors) {
  TempDir dir;
  WriteFile(dir / "S.TXT", kHead);
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "no SOURCE given"},
      {{"--format", "xml", "S.TXT"}, "unknown format 'xml' (text or json)"},
      {{"S.TXT", "--reference"}, "option '--reference' needs a value"},
      {{"--quiet", "S.TXT"}, "unknown option '--quiet'"},
      {{"--ignore", "no-such-code", "S.TXT"}, "--ignore: 'no-such-code' is no code of a finding"},
      {{"--ignore=missing-quote", "S.TXT"},
       "--ignore: 'missing-quote' is an error, which cannot be left out"},
      {{"-", "S.TXT", "-"}, "standard input ('-') can be read once only"},
      {{"--reference=-", "-"}, "standard input ('-') can be read once only"},
  };
  for (const auto& [args, error] : cases) {
    const RunResult run = RunCheck(dir.path(), args);
    EXPECT_EQ(run.err,
              "mivota check: " + error + "\nTry 'mivota check --help' for more information.\n")
        << error;
    EXPECT_EQ(run.out, "") << error;
    EXPECT_EQ(run.status, 2) << error;
  }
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

TEST(Check, TakesTheFileSpecPatternsOfTheCompiler) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0777), 0);
  // The same search as mivotac's: the last component is the pattern, matches go in byte order.
  WriteFile(dir / "sub/B.TXT", kHead + "YESDEF: \"Bb\"\r\n");
  WriteFile(dir / "sub/A.TXT", "LANGID: \"deu\"\r\nPROGNAME: \"edit\"\r\nYESDEF: \"Aa\"\r\n");
  WriteFile(dir / "sub/C.txt", kHead + "x\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int status;
  };
  const std::string a =
      "sub/A.TXT:3:11: warning: YESDEF: keeps only the first byte of 'Aa' ('A')\n"
      "YESDEF: \"Aa\"\n          ^\n";
  const std::string b =
      "sub/B.TXT:3:11: warning: YESDEF: keeps only the first byte of 'Bb' ('B')\n"
      "YESDEF: \"Bb\"\n          ^\n";
  const Case cases[] = {
      {{"sub/*.TXT"}, a + b, 0},
      {{"sub/?.TXT"}, a + b, 0},
      {{"sub/B*"}, b, 0},
      {{"sub/B.TXT", "sub/A*"}, b + a, 0},
      {{"sub/*.XYZ"}, "sub/*.XYZ: error: no file matches the pattern\n", 1},
      {{"none/*.TXT", "sub/B.TXT"}, "none/*.TXT: error: no file matches the pattern\n" + b, 1},
      {{"sub/D.TXT"}, "mivota: sub/D.TXT: cannot open: No such file or directory\n", 1},
  };
  for (const Case& c : cases) {
    const RunResult run = RunCheck(dir.path(), c.args);
    EXPECT_BYTES(run.err, c.err);
    EXPECT_EQ(run.status, c.status) << c.args.front();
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
