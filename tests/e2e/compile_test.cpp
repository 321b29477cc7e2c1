// mivota compile end to end: the real binary on real files, its language files compared byte for
// byte with those of the real mivotac, and its exact reports.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/case_file.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kHead = "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n";

RunResult RunCompile(const std::string& cwd, std::vector<std::string> args,
                     const std::string& stdin_bytes = "") {
  // The arguments are taken by value, so the subcommand can be put first without touching the
  // caller's list.
  args.insert(args.begin(), "compile");
  return RunMivota(cwd, args, stdin_bytes);
}

// Every regular file below `dir`, by its path below it.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      // Keys are relative to the directory, so that the maps of two temporary directories can be
      // compared. Empty directories leave no trace in the map, and a file that cannot be read
      // counts as an empty one.
      files[entry.path().lexically_relative(dir).generic_string()] =
          ReadFile(entry.path().string()).value_or("");
    }
  }
  return files;
}

// What differs between the files of two runs, for a failure message.
std::string Differences(const std::map<std::string, std::string>& mivotac,
                        const std::map<std::string, std::string>& compile) {
  std::string out;
  for (const auto& [name, bytes] : mivotac) {
    // The first pass finds files that are absent from the second map or hold other bytes; the
    // later pass over the second map finds those absent from the first. Equal maps give an empty
    // string.
    const auto other = compile.find(name);
    if (other == compile.end()) {
      out += "only mivotac wrote " + name + "\n";
    } else if (other->second != bytes) {
      out += name + " differs:\n" + HexDiff(bytes, other->second);
    }
  }
  for (const auto& [name, bytes] : compile) {
    if (!mivotac.contains(name)) out += "only mivota compile wrote " + name + "\n";
  }
  return out;
}

// Compiles `path`, below the inputs that `make` makes, with mivotac and with mivota compile,
// each in a directory of its own: both succeed or both fail, and both leave the same files.
// Returns whether mivotac succeeded.
bool ExpectSameAsMivotac(const std::function<void(const std::string&)>& make,
                         const std::string& path) {
  SCOPED_TRACE(path);
  TempDir with_mivotac;
  TempDir with_compile;
  // The inputs are made twice, once for each compiler, so neither sees the other's output. `make`
  // must therefore give the same files on both calls.
  make(with_mivotac.path());
  make(with_compile.path());
  const RunResult mivotac = RunMivotac(with_mivotac.path(), {path});
  // The "--" ends the options, so an input whose name begins with '-' is still taken as a source.
  const RunResult compile = RunCompile(with_compile.path(), {"--", path});
  // Only success against failure is compared, not the number of the status. These are EXPECT
  // checks, so the files are compared even after a mismatch here.
  EXPECT_EQ(compile.status == 0, mivotac.status == 0)
      << "mivotac: " << mivotac.status << "\n"
      << mivotac.out << "mivota compile: " << compile.status << "\n"
      << compile.err;
  // Without -v or -o - nothing belongs on standard output, whether the source compiles or not.
  EXPECT_EQ(compile.out, "");
  if (compile.status == 0) {
    // Success is quiet, but for the one warning of code page 437 text that reads as UTF-8.
    static const std::regex utf8_warning(
        "[^\n]*:[0-9]+:[0-9]+: warning: (the bytes of UTF-8 |UTF-8 byte order mark)[^\n]*\n");
    // regex_match must cover the whole of standard error, and the pattern allows a line break only
    // at its end. A second warning line, or any other text around the first, therefore fails.
    EXPECT_TRUE(compile.err.empty() || std::regex_match(compile.err, utf8_warning)) << compile.err;
  } else {
    EXPECT_NE(compile.err, "");
  }
  // The maps hold the inputs as well as the outputs, so a changed source or a leftover temporary
  // file also shows up as a difference.
  const auto expected = Files(with_mivotac.path());
  const auto actual = Files(with_compile.path());
  // Compared as a plain condition, so that a failure prints the differing files as a hex dump
  // instead of both maps in full.
  EXPECT_TRUE(expected == actual) << Differences(expected, actual);
  return mivotac.status == 0;
}

// Every input of every golden case of the compiler that writes a file, compiled alone by both.
class CompileGoldenInputs : public testing::TestWithParam<std::string> {};

// The parameter is a folder below tests/cases/compiler, and every case file in it is read. The
// expected outputs stored in a case only decide whether the case is used; the bytes to match come
// from running mivotac now.
TEST_P(CompileGoldenInputs, GiveTheBytesOfMivotac) {
  const std::string root = std::string(MIVOTA_SOURCE_DIR) + "/tests/cases/compiler";
  std::size_t compiled = 0;
  for (const std::string& name : FindCaseFiles(root)) {
    // The slash makes the parameter match a whole folder name and not merely the beginning of a
    // longer one.
    if (!name.starts_with(GetParam() + "/")) continue;
    GoldenCase golden;
    std::string error;
    ASSERT_TRUE(ParseCase(ReadFile(root + "/" + name).value_or(""), golden, error)) << error;
    if (golden.expected.outputs.empty()) continue;
    SCOPED_TRACE(name);
    for (const CaseInput& input : golden.inputs) {
      // A name with wildcards would be a pattern, which may match more than the one file.
      if (input.is_directory || input.path.find_first_of("*?") != std::string::npos) continue;
      // All inputs of the case are made, but only this one is named on the command line. An input
      // that does not compile is a valid subject too, as both compilers must then fail.
      ExpectSameAsMivotac([&](const std::string& dir) { MakeCaseInputs(golden, dir); }, input.path);
      ++compiled;
    }
  }
  // Fails if a folder of the list below is empty or renamed, which the loop alone would pass over
  // in silence.
  EXPECT_GT(compiled, 0u);
}

INSTANTIATE_TEST_SUITE_P(Golden, CompileGoldenInputs,
                         testing::Values("driver", "escapes", "keywords", "language-file",
                                         "placeholders", "scanner", "search", "string-merge",
                                         "string-tags", "strings"));

// A language source made of random lines: keywords, text and key lines with placeholders,
// escapes and bytes of every kind, comments, blank lines, now and then a faulty line, a long
// one, another line end or an end-of-file mark.
std::string GeneratedSource(std::mt19937& random) {
  // Gives 0 to n - 1, so n must be above 0. The numbers are taken straight from the engine, whose
  // sequence the C++ standard fixes; the results of a standard distribution may differ between
  // libraries.
  const auto pick = [&random](int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
  };
  const auto text = [&](std::size_t max) {
    // Pieces are joined without a gap, so neighbours can form new sequences: "^" before "a" gives
    // "^a", and "#" before "Z" gives "#Z". A lone quote may also end up in the middle of a value.
    static const std::string kPieces[] = {"a",  "Z",   " ", "%s",  "%E", "%n",   "^G",
                                          "^m", "#0D", "#", "^",   "\t", "\x84", "\xE1",
                                          "\"", "%x",  "%", "#7F", "^@", "xyz"};
    std::string out;
    // The count is 0 to max inclusive, so a value may be empty.
    const std::size_t pieces = static_cast<std::size_t>(pick(static_cast<int>(max) + 1));
    for (std::size_t i = 0; i < pieces; ++i) {
      // Faulty placeholders are rare, so that most sources compile.
      std::string piece = kPieces[pick(std::size(kPieces))];
      // Two of the 20 pieces are faulty and each is kept once in 200 times, so about one piece in
      // 2,000 stays as a fault. The others become "%y".
      if ((piece == "%x" || piece == "%") && pick(200) != 0) piece = "%y";
      out += piece;
    }
    return out;
  };
  // The list is uneven: one entry has no colon and one is in lower case, so the corpus also shows
  // whether both compilers treat such spellings alike.
  static const char* const kKeywords[] = {"YESDEF:", "NODEF:",    "STOPDEF:",   "YESNORM:",
                                          "NONORM:", "STOPNORM:", "BRACKLEFT:", "BRACKRIGHT",
                                          "ENTER:",  "enter:"};
  std::string source;
  // About one source in ten has no PROGNAME line and, independently, one in ten no LANGID line, so
  // sources lacking part of the output name are in the corpus as well.
  if (pick(10) != 0) source += "PROGNAME: \"p" + std::to_string(pick(1000)) + "\"\r\n";
  if (pick(10) != 0)
    source += "LANGID: \"" + std::string(1, static_cast<char>('a' + pick(26))) + "\"\r\n";
  // Gives 0 to 39 lines, so a source may consist of its head alone, or of nothing at all.
  const int lines = pick(40);
  for (int i = 0; i < lines; ++i) {
    std::string line;
    // Of the twelve values, 0 to 4 choose one special kind each and the remaining seven give a
    // text line, so a little over half of the lines are text.
    switch (pick(12)) {
      case 0:
        line = "; a comment " + text(4);
        break;
      case 1:
        break;  // blank
      case 2:
        line = std::string(kKeywords[pick(std::size(kKeywords))]) + " \"" + text(4) + "\"";
        break;
      case 3:
        // Key lines use the full range of string numbers, 1 to 500; the number just beyond it,
        // 501, is among the faults below.
        line = std::to_string(1 + pick(500)) + "+ \"" + text(3) + "\"";
        break;
      case 4:
        // One in 16 of this kind, which is about one line in 192, is faulty; the rest are long
        // lines.
        if (pick(16) == 0) {
          static const std::string kFaults[] = {"1 \"x",    "0: \"x\"",  "501: \"x\"",
                                                "X: \"y\"", " \"lead\"", "7:\"x\""};
          line = kFaults[pick(std::size(kFaults))];
        } else {
          // Mostly within the 255 bytes of a line, now and then beyond.
          const int size = pick(12) == 0 ? 250 + pick(20) : 200 + pick(50);
          // The tag, space and quotes add 6 bytes to the run of 'w'. The usual 200 to 249 thus
          // give lines of 206 to 255 bytes, just up to the limit, and the rare 250 to 269 give 256
          // to 275, all beyond it.
          line = "12: \"" + std::string(static_cast<std::size_t>(size), 'w') + "\"";
        }
        break;
      default:
        // With numbers of only 1 to 60 and up to 39 lines, the same number often comes twice in a
        // source. One line in six has text after its closing quote.
        line = std::to_string(1 + pick(60)) + ": \"" + text(12) + "\"" +
               (pick(6) == 0 ? " remark" : "");
        break;
    }
    source += line;
    // Drawn once and tested twice: 0 gives a lone CR, 1 a lone LF, and the other 78 of 80 values
    // CR LF. After a lone LF the compiler reads on to the next CR, so two generated lines become
    // one.
    const int end = pick(80);
    source += end == 0 ? "\r" : end == 1 ? "\n" : "\r\n";
  }
  // Bytes after the end-of-file mark show whether both compilers stop at the same place.
  if (pick(20) == 0) source += "\x1A trailing";
  return source;
}

TEST(Compile, GivesTheBytesOfMivotacOverAGeneratedCorpus) {
  // The seed is fixed, so a failure can be repeated and the counts checked at the end do not
  // change from run to run. Another seed, or one more draw in the generator, changes the whole
  // corpus and may move those counts.
  std::mt19937 random(20261222);
  int compiled = 0;
  int failed = 0;
  for (int n = 0; n < 200; ++n) {
    const std::string source = GeneratedSource(random);
    const bool ok = ExpectSameAsMivotac(
        [&](const std::string& dir) { WriteFile(dir + "/S.TXT", source); }, "S.TXT");
    // The conditional picks which counter is raised, so the two always add up to the 200 sources.
    ++(ok ? compiled : failed);
  }
  // The corpus holds both kinds.
  EXPECT_GE(compiled, 100);
  // Without enough refused sources, the agreement of the two compilers on failure would hardly be
  // tested; the floor above does the same for success.
  EXPECT_GE(failed, 25);
  std::cout << "[ CORPUS   ] " << compiled << " sources compiled, " << failed << " refused\n";
}

// A run of mivota compile over the files of a table and what it must give.
struct Case {
  std::string name;
  std::map<std::string, std::string> files;  // made before the run
  std::vector<std::string> args;             // after "compile"
  // The exact exit status, unlike the comparison with mivotac, which looks only at success or
  // failure. The fields from `written` on have defaults, so a row that ends after `err` expects no
  // file written, no output, and gives no input.
  int status;
  std::string err;                     // standard error, exactly
  std::set<std::string> written = {};  // the files the run adds or changes
  std::string out = "";                // standard output
  std::string in = "";                 // standard input
};

void RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  for (const auto& [name, bytes] : c.files) {
    // Names may lie in subdirectories, such as a/E.TXT, which must exist before the file is
    // written.
    fs::create_directories(fs::path(dir / name).parent_path());
    WriteFile(dir / name, bytes);
  }
  // Taken after the inputs are made and before the run, so that only the work of the run counts as
  // written.
  const auto before = Files(dir.path());
  const RunResult run = RunCompile(dir.path(), c.args, c.in);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, c.err);
  EXPECT_BYTES(run.out, c.out);
  std::set<std::string> written;
  for (const auto& [name, bytes] : Files(dir.path())) {
    const auto was = before.find(name);
    // A file counts if it is new or its bytes changed; one rewritten with the same bytes does not.
    // Rows that put an older output in place therefore give it the content "older", which no
    // compilation would leave behind.
    if (was == before.end() || was->second != bytes) written.insert(name);
  }
  EXPECT_EQ(written, c.written);
}

TEST(Compile, ReportsAFaultOfALineAtItsPlace) {
  const std::string long_blank_run(65536, '\r');
  // Lines and columns count from 1. In 1: "x the opening quote is the fourth character, hence 3:4
  // and a caret after three spaces. No row lists a written file, so a faulty source must leave no
  // language file, not even a partial one.
  const Case cases[] = {
      {"missing quote",
       {{"S.TXT", kHead + "1: \"x\r\n"}},
       {"S.TXT"},
       1,
       "S.TXT:3:4: error: missing '\"': the value has no closing double quote\n1: \"x\n   ^\n"},
      {"no value after the tag",
       {{"S.TXT", kHead + "1:\"x\"\r\n"}},
       {"S.TXT"},
       1,
       "S.TXT:3:6: error: missing '\"': the tag runs up to the first space, and no value follows "
       "it (write a space between the tag and the value)\n1:\"x\"\n     ^\n"},
      {"unrecognised tag",
       {{"S.TXT", kHead + "Enter \"x\"\r\n"}},
       {"S.TXT"},
       1,
       "S.TXT:3:1: error: unrecognised tag 'Enter': it is no keyword, and a string tag begins with "
       "a digit (the keyword is written 'ENTER:')\nEnter \"x\"\n^\n"},
      {"illegal string tag",
       {{"S.TXT", kHead + "\r\n; c\r\n501: \"x\"\r\n"}},
       {"S.TXT"},
       1,
       "S.TXT:5:1: error: illegal string tag '501:': a string number is 1 to 500, followed by ':' "
       "for a text line or '+' for a key line\n501: \"x\"\n^\n"},
      {"unknown placeholder, at its %",
       {{"S.TXT", kHead + "7:  \"ab %x %%\"\r\n"}},
       {"S.TXT"},
       1,
       "S.TXT:3:9: error: unknown placeholder '%x': the placeholders are %E, %L, %N, %R, %S, "
       "%Y\n7:  \"ab %x %%\"\n        ^\n"},
      {"missing argument",
       {{"S.TXT", kHead + "2: \"100%\"\r\n"}},
       {"S.TXT"},
       1,
       "S.TXT:3:8: error: '%' at the end of the text: a placeholder is '%' and one of E, L, N, R, "
       "S, Y\n2: \"100%\"\n       ^\n"},
      // The compiler's line number wraps after 65,535; the report gives the physical line.
      {"beyond line 65,535",
       {{"S.TXT", kHead + long_blank_run + "1: \"x\r\n"}},
       {"S.TXT"},
       1,
       "S.TXT:65539:4: error: missing '\"': the value has no closing double quote\n1: \"x\n   ^\n"},
      {"a fault in a source with LF line ends, and the hint",
       {{"S.TXT", "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n1: \"a\n2: x\r\n"}},
       {"S.TXT"},
       1,
       "S.TXT:3:4: error: missing '\"': the value has no closing double quote\n1: \"a\xE2\x97\x99"
       "2: x\n   ^\n"
       "S.TXT:3:6: warning: line end LF without CR: mivotac reads everything up to the next CR "
       "as one line (1 LF in it; save the file with CR LF line ends, as 'mivota convert --crlf "
       "FILE -o FILE' does)\n"},
      {"the first fault of a source only",
       {{"S.TXT", kHead + "X \"a\"\r\n1: \"%q\"\r\n"}},
       {"S.TXT"},
       1,
       "S.TXT:3:1: error: unrecognised tag 'X': it is no keyword, and a string tag begins with a "
       "digit\nX \"a\"\n^\n"},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(Compile, CompilesEachSourceOnItsOwn) {
  // The sources differ in LANGID, so each goes to a file of its own: EDIT.ENG, EDIT.DEU and
  // EDIT.FRA. Rows that need a clash use the English one twice.
  const std::string english = kHead + "1: \"Yes\"\r\n";
  const std::string german = "LANGID: \"deu\"\r\nPROGNAME: \"edit\"\r\n1: \"Ja\"\r\n";
  const std::string bad = "LANGID: \"fra\"\r\nPROGNAME: \"edit\"\r\n1: \"Oui\r\n";
  // An older output seeded in a row but absent from its written set must survive the run, as
  // EDIT.FRA does beside a faulty source. In a clash neither side is written and each is reported
  // with the other, in the spelling of the command line, while unrelated sources still build. The
  // status is 1 as soon as one source fails.
  const Case cases[] = {
      {"quiet on success", {{"E.TXT", english}}, {"E.TXT"}, 0, "", {"EDIT.ENG"}},
      {"-v says what it writes",
       {{"E.TXT", english}, {"G.TXT", german}},
       {"-v", "-d", "out/lang", "*.TXT"},
       0,
       "",
       {"out/lang/EDIT.DEU", "out/lang/EDIT.ENG"},
       "E.TXT -> out/lang/EDIT.ENG\nG.TXT -> out/lang/EDIT.DEU\n"},
      {"an error in one does not stop the others",
       {{"B.TXT", bad}, {"E.TXT", english}, {"G.TXT", german}, {"EDIT.FRA", "older"}},
       {"*.TXT"},
       1,
       "B.TXT:3:4: error: missing '\"': the value has no closing double quote\n1: \"Oui\n   ^\n",
       {"EDIT.DEU", "EDIT.ENG"}},
      {"sources that would write one file all fail, the others build",
       {{"A.TXT", english}, {"E.TXT", english}, {"G.TXT", german}, {"EDIT.ENG", "older"}},
       {"A.TXT", "E.TXT", "G.TXT"},
       1,
       "mivota: A.TXT: its language file EDIT.ENG is also that of E.TXT: neither is written\n"
       "mivota: E.TXT: its language file EDIT.ENG is also that of A.TXT: neither is written\n",
       {"EDIT.DEU"}},
      {"one file through two directory names",
       {{"a/E.TXT", english}, {"b/E.TXT", english}},
       {"-d", "out", "a/E.TXT", "b/../b/E.TXT"},
       1,
       "mivota: a/E.TXT: its language file out/EDIT.ENG is also that of b/../b/E.TXT: neither "
       "is written\n"
       "mivota: b/../b/E.TXT: its language file out/EDIT.ENG is also that of a/E.TXT: neither "
       "is written\n"},
      {"one file through two spellings of its directory, before it exists",
       {{"A.TXT", english}, {"B.TXT", english}},
       {"A.TXT", "./B.TXT"},
       1,
       "mivota: A.TXT: its language file EDIT.ENG is also that of ./B.TXT: neither is written\n"
       "mivota: ./B.TXT: its language file ./EDIT.ENG is also that of A.TXT: neither is "
       "written\n"},
      {"one name in two directories",
       {{"a/E.TXT", english}, {"b/E.TXT", english}},
       {"a/E.TXT", "b/E.TXT"},
       0,
       "",
       {"a/EDIT.ENG", "b/EDIT.ENG"}},
      {"-o names the output", {{"E.TXT", english}}, {"-o", "out.lng", "E.TXT"}, 0, "", {"out.lng"}},
      {"-o a device, written directly", {{"E.TXT", english}}, {"-o", "/dev/null", "E.TXT"}, 0, ""},
      {"--expect the name the source gives",
       {{"E.TXT", english}},
       {"--expect", "EDIT.ENG", "-d", "o", "E.TXT"},
       0,
       "",
       {"o/EDIT.ENG"}},
      {"--expect another name: nothing written, the older file kept",
       {{"E.TXT", english}, {"o/EDIT.DEU", "older"}},
       {"--expect=EDIT.DEU", "-d", "o", "E.TXT"},
       1,
       "mivota: E.TXT: output name is EDIT.ENG, the build expects EDIT.DEU: re-run cmake\n"},
  };
  for (const Case& c : cases) RunCase(c);
}

// One directory mounted at two places is one directory: two sources whose language files meet
// in it both fail, as they do under two spellings of its path.
TEST(Compile, RefusesOneOutputReachedThroughABindMount) {
  // Mounting needs privileges, so a run as an ordinary user skips the test rather than failing it.
  if (::geteuid() != 0) GTEST_SKIP() << "a bind mount needs root, and this test runs as a user";
  const std::string english = kHead + "1: \"Yes\"\r\n";
  TempDir dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  WriteFile(dir / "a/A.TXT", english);
  WriteFile(dir / "a/B.TXT", english);
  // From here on b shows the content of a, so b/B.TXT exists although it was written only to a.
  // Both directories had to exist before the mount.
  if (::mount((dir / "a").c_str(), (dir / "b").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "no bind mount can be made here: " << std::strerror(errno);
  }
  // Declared after `dir`, so it is destroyed first and the mount is gone before TempDir ends, also
  // when a check leaves the test early. MNT_DETACH takes the mount away even while something still
  // uses it.
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{dir / "b"};
  // The two paths hold no symbolic link and no "..", so resolving them to absolute paths would
  // still leave two different names for the one directory.
  const RunResult run = RunCompile(dir.path(), {"a/A.TXT", "b/B.TXT"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "mivota: a/A.TXT: its language file a/EDIT.ENG is also that of b/B.TXT: neither is "
            "written\n"
            "mivota: b/B.TXT: its language file b/EDIT.ENG is also that of a/A.TXT: neither is "
            "written\n");
  // Neither source may leave a language file or a temporary one in the shared directory.
  EXPECT_EQ(ListDir(dir / "a"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

// The bytes written are mivotac's wherever they go: into -d, to -o, and to standard output.
TEST(Compile, WritesTheSameBytesWhereverTheyGo) {
  TempDir dir;
  // Mixes a placeholder, a control character, a key line and a gap in the numbers, as string 2 is
  // missing.
  const std::string source = kHead + "1: \"Yes %s^G\"\r\n1+ \"yn\"\r\n3: \"x\"\r\n";
  WriteFile(dir / "S.TXT", source);
  ASSERT_EQ(RunMivotac(dir.path(), {"S.TXT"}).status, 0);
  // mivotac writes EDIT.ENG beside the source. The later runs all write under other names or to
  // standard output, so this file stays as the reference.
  const std::string expected = ReadFile(dir / "EDIT.ENG").value_or("");
  // The directory d does not exist yet, so this also requires -d to create it.
  ASSERT_EQ(RunCompile(dir.path(), {"-d", "d", "S.TXT"}).status, 0);
  EXPECT_BYTES(ReadFile(dir / "d/EDIT.ENG").value_or(""), expected);
  ASSERT_EQ(RunCompile(dir.path(), {"-o", "named", "S.TXT"}).status, 0);
  EXPECT_BYTES(ReadFile(dir / "named").value_or(""), expected);
  const RunResult out = RunCompile(dir.path(), {"-o", "-", "S.TXT"});
  EXPECT_EQ(out.status, 0);
  EXPECT_BYTES(out.out, expected);
  // From standard input, and written through a link that -o names.
  fs::create_symlink("named", dir / "link");
  // The extra string 4 makes the result differ from what `named` already holds. If the link were
  // replaced by a regular file, or the output went elsewhere, `named` would keep its old bytes and
  // the last check here would fail.
  const RunResult in = RunCompile(dir.path(), {"-o", "link", "-"}, source + "4: \"y\"\r\n");
  EXPECT_EQ(in.status, 0) << in.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_NE(ReadFile(dir / "named"), expected);
  // A fault of standard input is reported at its place, as for a file.
  const RunResult bad = RunCompile(dir.path(), {"-"}, kHead + "\r\n1: x\r\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err,
            "-:4:4: error: missing '\"': the value must begin with a double quote\n1: x\n   ^\n");
}

// A UTF-8 source compiles into the bytes of its conversion to code page 437.
TEST(Compile, ReadsUtf8SourcesWithAnyLineEnds) {
  TempDir dir;
  // Holds a byte order mark and three kinds of line end, LF, CR LF and CR, with none after the
  // last line. The literal is split before the "e" because a hex escape takes in every hex digit
  // that follows, so "\x9Fe" would be read as one number.
  const std::string utf8 =
      "\xEF\xBB\xBFLANGID: \"deu\"\nPROGNAME: \"edit\"\r\n1: \"Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x96\xA0\"\r2: \"\xC3\x84rger\"";
  // The same text with CR LF throughout and one byte for each character, such as 0x81 for the two
  // bytes C3 BC. The mark at the start has no counterpart here.
  const std::string cp437 =
      "LANGID: \"deu\"\r\nPROGNAME: \"edit\"\r\n1: \"Gr\x81\xE1"
      "e \xFE\"\r\n2: \"\x8Erger\"";
  WriteFile(dir / "U.TXT", utf8);
  WriteFile(dir / "C.TXT", cp437);
  ASSERT_EQ(RunMivotac(dir.path(), {"C.TXT"}).status, 0);
  const std::string expected = ReadFile(dir / "EDIT.DEU").value_or("");
  // Written into u, as the file of mivotac with the same name already lies in the directory
  // itself.
  const RunResult run = RunCompile(dir.path(), {"--encoding", "utf-8", "-d", "u", "U.TXT"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_BYTES(ReadFile(dir / "u/EDIT.DEU").value_or(""), expected);

  // One fault is reported for each source, the first in reading order, whether it lies in the
  // encoding or in a line. In the row with two umlauts the '%' is at column 7: four characters up
  // to the quote, then two letters. Counted in bytes it would be 9.
  const Case cases[] = {
      {"a character that code page 437 cannot hold",
       {{"U.TXT", "LANGID: \"eng\"\nPROGNAME: \"edit\"\n1: \"5 \xE2\x82\xAC\"\n"}},
       {"--encoding=utf-8", "U.TXT"},
       1,
       "U.TXT:3:7: error: '\xE2\x82\xAC' (U+20AC) has no code page 437 byte\n"},
      {"bytes that are no UTF-8",
       {{"U.TXT", kHead + "1: \"\xE9t\xE9\"\r\n"}},
       {"--encoding=utf-8", "U.TXT"},
       1,
       "U.TXT:3:5: error: invalid UTF-8: the byte 0xE9\n"},
      // Columns count characters, as the conversion counts them.
      {"a fault of a line after other characters",
       {{"U.TXT", kHead + "1: \"\xC3\xA4\xC3\xA4%q\"\n"}},
       {"--encoding=utf-8", "U.TXT"},
       1,
       "U.TXT:3:7: error: unknown placeholder '%q': the placeholders are %E, %L, %N, %R, %S, "
       "%Y\n1: \"\xC3\xA4\xC3\xA4%q\"\n      ^\n"},
      // The text ends at the character: the lines after it are never read.
      {"a fault of a line after the character that has no byte",
       {{"U.TXT", kHead + "1: \"\xE2\x82\xAC\"\n2: x\n"}},
       {"--encoding=utf-8", "U.TXT"},
       1,
       "U.TXT:3:5: error: '\xE2\x82\xAC' (U+20AC) has no code page 437 byte\n"},
      {"a fault of a line before the character that has no byte",
       {{"U.TXT", kHead + "1: x\n2: \"\xE2\x82\xAC\"\n"}},
       {"--encoding=utf-8", "U.TXT"},
       1,
       "U.TXT:3:4: error: missing '\"': the value must begin with a double quote\n1: x\n   ^\n"},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(Compile, PrintsTheOutputNames) {
  const Case cases[] = {
      {"one a line, in the order of the sources",
       {{"E.TXT", kHead}, {"G.TXT", "langid: \"deu\"\r\nprogname: \"edit\"\r\n"}},
       {"--print-output", "G.TXT", "E.TXT"},
       0,
       "",
       {},
       "EDIT.DEU\nEDIT.ENG\n"},
      {"from the keyword lines only: a fault of a string line is for the build",
       {{"E.TXT", kHead + "1: \"%q\"\r\n501: x\r\nNONSENSE\r\n"}},
       {"--print-output", "E.TXT"},
       0,
       "",
       {},
       "EDIT.ENG\n"},
      {"a fault of a keyword line",
       {{"E.TXT", "LANGID: \"eng\"\r\n\r\nPROGNAME: edit\r\n"}},
       {"--print-output", "E.TXT"},
       1,
       "E.TXT:3:11: error: missing '\"': the value must begin with a double quote\nPROGNAME: "
       "edit\n          ^\n"},
      {"LF line ends",
       {{"E.TXT", "LANGID: \"eng\"\nPROGNAME: \"edit\"\n"}},
       {"--print-output", "E.TXT"},
       1,
       "mivota: E.TXT: output name '.ENG' begins with '.', as the program name is empty\n"
       "E.TXT:1:14: warning: line end LF without CR: mivotac reads the rest of the file as one "
       "line (2 LF in it; save the file with CR LF line ends, as 'mivota convert --crlf FILE -o "
       "FILE' does)\n"},
      {"a ';' in the name",
       {{"E.TXT", "LANGID: \"eng\"\r\nPROGNAME: \"a;b\"\r\n"}},
       {"--print-output", "E.TXT"},
       1,
       "mivota: E.TXT: output name 'A;B.ENG' holds a ';', which a build system cannot carry\n"},
      {"a '[' in the name, which would join two items of a CMake list",
       {{"E.TXT", "LANGID: \"eng\"\r\nPROGNAME: \"a[b\"\r\n"}},
       {"--print-output", "E.TXT"},
       1,
       "mivota: E.TXT: output name 'A[B.ENG' holds a '[', which a build system cannot carry\n"},
      {"a '\\' in the name",
       {{"E.TXT", "LANGID: \"e\\\"\r\nPROGNAME: \"edit\"\r\n"}},
       {"--print-output", "E.TXT"},
       1,
       "mivota: E.TXT: output name 'EDIT.E\\' holds a '\\', which a build system cannot carry\n"},
      {"a LF in the name",
       {{"E.TXT", "LANGID: \"eng\"\r\nPROGNAME: \"a\nb\"\r\n"}},
       {"--print-output", "E.TXT"},
       1,
       "mivota: E.TXT: output name 'A\xE2\x97\x99"
       "B.ENG' holds the control byte 0x0A, which a "
       "build system cannot carry\n"},
      {"a DEL in the name, a control byte as well",
       {{"E.TXT", "LANGID: \"eng\"\r\nPROGNAME: \"a\x7F\"\r\n"}},
       {"--print-output", "E.TXT"},
       1,
       "mivota: E.TXT: output name 'A\xE2\x8C\x82.ENG' holds the control byte 0x7F, which a "
       "build system cannot carry\n"},
      {"bytes that are no UTF-8",
       {{"E.TXT", "LANGID: \"eng\"\r\nPROGNAME: \"\x8E\"\r\n"}},
       {"--print-output", "E.TXT", "-"},
       1,
       "mivota: E.TXT: output name '\xC3\x84.ENG' is no UTF-8, which a build system cannot "
       "carry\n",
       {},
       "EDIT.ENG\n",
       kHead},
      {"UTF-8 sources",
       {{"U.TXT", "\xEF\xBB\xBFLANGID: \"eng\"\nPROGNAME: \"edit\"\n"}},
       {"--print-output", "--encoding", "utf-8", "U.TXT"},
       0,
       "",
       {},
       "EDIT.ENG\n"},
  };
  for (const Case& c : cases) RunCase(c);
}

}  // namespace
}  // namespace mivota::test
