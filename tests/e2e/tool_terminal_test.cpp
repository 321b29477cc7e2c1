// The mivota commands on a terminal: each stream looks by its own descriptor whether it is one. A
// UTF-8 terminal is shown code page 437 text as its characters and every control byte of a file
// as its glyph, but for the line ends the command writes and the TAB of a caret report; another
// terminal is shown "?" for them. A pipe gets the bytes as they are. A name that holds a control
// byte is quoted for both alike, and a terminal is shown its other bytes as any text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run.h"
#include "tests/support/terminal.h"

namespace mivota::test {
namespace {

// Runs the mivota commands of one table, Rows(), against several kinds of output and compares what
// arrives. MakeFiles() has to fill the directory first, since the rows name its files and the
// EDIT.ENG that mivotac compiles there. One test sends the rows through pipes, one to a UTF-8
// terminal and one to a terminal of the C locale, where line ends are counted and control bytes
// looked for. The last test puts one stream on the terminal and leaves the other a pipe.
const std::vector<std::string> kUtf8 = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
// LC_ALL outranks LANG and the other LC_ variables, so it settles the character set whatever else
// the environment holds.
const std::vector<std::string> kAscii = {"LANG=C", "LC_ALL=C"};

// Glyphs in UTF-8.
const std::string kEsc = "\xE2\x86\x90";  // 0x1B
const std::string kBel = "\xE2\x80\xA2";  // 0x07
const std::string kDel = "\xE2\x8C\x82";  // 0x7F
const std::string kTab = "\xE2\x97\x8B";  // 0x09
// Stands for a LF inside a name. The LF that ends a line reaches the terminal as it is.
const std::string kLf = "\xE2\x97\x99";   // 0x0A

const std::string kHead = "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n";

// The dump of the language file of TITLE.TXT, as a pipe gets it.
const std::string kDumped =
    "; Language source written by mivota dump from a language file.\r\n"
    "PROGNAME: \"EDIT\"\r\nLANGID: \"ENG\"\r\nENTER: \"\x1B]0;x\x07\x7F\"\r\n1: \"\x84\t!\"\r\n";

// Each row writes to one stream and expects nothing on the other, so utf8 can hold what the
// terminal shows without regard to the order of the two streams.
struct Row {
  const char* what;
  std::vector<std::string> args;
  std::string out;  // through pipes
  std::string err;
  std::string utf8;   // both streams on a UTF-8 terminal
  bool tabs = false;  // a TAB may reach the terminal (a caret report)
};

std::vector<Row> Rows() {
  const std::string bad_name = "a\x1B[31m\n.TXT";
  const std::string tab_report =
      ":3:7: error: missing '\"': the tag runs up to the first space, and no value follows it "
      "(write a space between the tag and the value)\n1:\t\"x\"\n  \t   ^\n";
  const std::string usage_tail = "\nTry 'mivota check --help' for more information.\n";
  return {
      {"dump: header fields and texts as code page 437 characters, CR LF kept",
       {"dump", "EDIT.ENG"},
       kDumped,
       "",
       "; Language source written by mivota dump from a language file.\r\n"
       "PROGNAME: \"EDIT\"\r\nLANGID: \"ENG\"\r\nENTER: \"" +
           kEsc + "]0;x" + kBel + kDel + "\"\r\n1: \"\xC3\xA4" + kTab + "!\"\r\n"},
      {"convert --to-utf8: control bytes as glyphs, LF kept",
       {"convert", "--to-utf8", "CONTROLS.TXT"},
       "1: \"\x1B[2J\t\xC3\xA4\"\n2: \"x\"\n",
       "",
       "1: \"" + kEsc + "[2J" + kTab + "\xC3\xA4\"\n2: \"x\"\n"},
      {"convert --to-cp437: code page 437 as its characters, CR LF kept",
       {"convert", "--to-cp437", "UTF8.TXT"},
       "1: \"\x84\x1B\"\r\n",
       "",
       "1: \"\xC3\xA4" + kEsc + "\"\r\n"},
      {"init: the new source as code page 437 characters, CR LF kept",
       {"init", "-r", "BASE.TXT", "-l", "deu"},
       "; base: BASE.TXT\r\nLANGID: \"deu\"\r\n;? PROGNAME: \"EDIT\"\r\nPROGNAME: \"edit\"\r\n;? "
       "1: \"\x84\"\r\n",
       "",
       "; base: BASE.TXT\r\nLANGID: \"deu\"\r\n;? PROGNAME: \"EDIT\"\r\nPROGNAME: \"edit\"\r\n;? "
       "1: \"\xC3\xA4\"\r\n"},
      {"po import: the source as code page 437 characters, CR LF kept",
       {"po", "import", "DEU.po"},
       "LANGID: \"deu\"\r\n\r\n;= 1: \"a\"\r\n1: \"\x84\"\r\n",
       "",
       "LANGID: \"deu\"\r\n\r\n;= 1: \"a\"\r\n1: \"\xC3\xA4\"\r\n"},
      {"check: a name with control bytes quoted, the caret report's TAB kept",
       {"check", bad_name},
       "",
       "\"a\\033[31m\\n.TXT\"" + tab_report,
       "\"a\\033[31m\\n.TXT\"" + tab_report,
       true},
      {"check --stats: a name on standard output",
       {"check", "--stats", "c\x1B.TXT"},
       "\"c\\033.TXT\": EDIT.ENG, 0 entries, 0 text lines, 0 bytes of text, 0.0% of the offset "
       "limit\n",
       "",
       "\"c\\033.TXT\": EDIT.ENG, 0 entries, 0 text lines, 0 bytes of text, 0.0% of the offset "
       "limit\n"},
      {"check: a name within the text of a finding",
       {"check", "c\x1B.TXT", "f\x1B.TXT"},
       "",
       "\"f\\033.TXT\": warning: output name 'EDIT.ENG' is also that of \"c\\033.TXT\": the "
       "language file of one replaces that of the other\n",
       "\"f\\033.TXT\": warning: output name 'EDIT.ENG' is also that of \"c\\033.TXT\": the "
       "language file of one replaces that of the other\n"},
      {"convert: a C1 control of UTF-8 in a name that cannot be opened",
       {"convert", "--to-utf8", "b\x07\xC2\x9B.TXT"},
       "",
       "mivota: \"b\\a\xC2\x9B.TXT\": cannot open: No such file or directory\n",
       "mivota: \"b\\a\xE2\x94\xAC\xC2\xA2.TXT\": cannot open: No such file or directory\n"},
      {"convert: a C1 control of UTF-8 alone leaves a name unquoted",
       {"convert", "--to-utf8", "b\xC2\x9B.TXT"},
       "",
       "mivota: b\xC2\x9B.TXT: cannot open: No such file or directory\n",
       "mivota: b\xE2\x94\xAC\xC2\xA2.TXT: cannot open: No such file or directory\n"},
      {"dump: a name in a finding of no line",
       {"dump", "\x1B]2;x\x07"},
       "",
       "mivota: \"\\033]2;x\\a\": cannot open: No such file or directory\n",
       "mivota: \"\\033]2;x\\a\": cannot open: No such file or directory\n"},
      {"a usage error quotes the word as a name",
       {"check", "--x\x1B", "S.TXT"},
       "",
       "mivota check: unknown option '\"--x\\033\"'" + usage_tail,
       "mivota check: unknown option '\"--x\\033\"'" + usage_tail},
      {"a value of the command line in a usage error, quoted as a name",
       {"po", "import", "--langid", "d\ne\x1B", "DEU.po"},
       "",
       "mivota po import: --langid: '\"d\\ne\\033\"' is longer than the 3 bytes that LANGID: "
       "keeps, or holds a CR, LF or 0x1A\nTry 'mivota po import --help' for more information.\n",
       "mivota po import: --langid: '\"d\\ne\\033\"' is longer than the 3 bytes that LANGID: "
       "keeps, or holds a CR, LF or 0x1A\nTry 'mivota po import --help' for more information.\n"},
      {"an unknown command",
       {"\x1B[H"},
       "",
       "mivota: unknown command '\"\\033[H\"'\nTry 'mivota --help' for more information.\n",
       "mivota: unknown command '\"\\033[H\"'\nTry 'mivota --help' for more information.\n"},
  };
}

// Returns void because ASSERT_EQ can stand only in such a function; a failure there leaves this
// helper, not the calling test.
void MakeFiles(const TempDir& dir) {
  WriteFile(dir / "TITLE.TXT", kHead + "ENTER: \"\x1B]0;x\x07\x7F\"\r\n1: \"\x84\t!\"\r\n");
  // Leaves EDIT.ENG in the directory, which the dump row reads.
  ASSERT_EQ(RunMivotac(dir.path(), {"TITLE.TXT"}).status, 0);
  WriteFile(dir / "CONTROLS.TXT", "1: \"\x1B[2J\t\x84\"\r\n2: \"x\"\r\n");
  WriteFile(dir / "UTF8.TXT", "1: \"\xC3\xA4\x1B\"\n");
  WriteFile(dir / "S.TXT", kHead);
  WriteFile(dir / "BASE.TXT", kHead + "1: \"\x84\"\r\n");
  WriteFile(dir / "DEU.po",
            "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
            "\"X-Mivota-LangId: deu\\n\"\n\nmsgctxt \"1:\"\nmsgid \"a\"\nmsgstr \"\xC3\xA4\"\n");
  // The TAB after the tag, where a space must stand, is what check reports.
  WriteFile(dir / "a\x1B[31m\n.TXT", kHead + "1:\t\"x\"\r\n");
  // This source and the next have the same header, hence the same output name, which brings the
  // warning when both are checked.
  WriteFile(dir / "c\x1B.TXT", kHead);
  WriteFile(dir / "f\x1B.TXT", kHead);
}

// With both streams on the terminal, the out of the result holds what either of them wrote; with
// one, out and err stay apart.
RunResult RunOnTerminal(const TempDir& dir, const std::vector<std::string>& args,
                        const std::vector<std::string>& env,
                        RunOptions::OnTerminal on = RunOptions::OnTerminal::kBoth) {
  RunOptions options = ProgramIn(dir.path(), args, MIVOTA_PATH);
  options.terminal = true;
  options.on_terminal = on;
  options.env = env;
  return Run(options);
}

TEST(ToolTerminal, PipesGetTheBytesAsTheyAre) {
  TempDir dir;
  MakeFiles(dir);
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.what);
    // The status is not compared, as the table mixes runs that succeed with runs that fail.
    const RunResult run = RunMivota(dir.path(), row.args);
    EXPECT_BYTES(run.out, row.out);
    EXPECT_BYTES(run.err, row.err);
  }
}

TEST(ToolTerminal, AUtf8TerminalIsShownCharactersAndGlyphs) {
  if (!HasLocale("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  TempDir dir;
  MakeFiles(dir);
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.what);
    const RunResult run = RunOnTerminal(dir, row.args, kUtf8);
    EXPECT_BYTES(run.out, row.utf8);
  }
}

TEST(ToolTerminal, NoTerminalGetsARawControlByte) {
  TempDir dir;
  MakeFiles(dir);
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.what);
    const RunResult run = RunOnTerminal(dir, row.args, kAscii);
    // The lines of the pipes, and no control byte in them but a caret report's TAB.
    const std::string piped = row.out + row.err;
    std::size_t lines = 0, piped_lines = 0;
    for (std::size_t i = 0; i < run.out.size(); ++i) {
      const auto byte = static_cast<unsigned char>(run.out[i]);
      if (byte == '\n') {
        ++lines;
        continue;
      }
      if (byte == '\r' && i + 1 < run.out.size() && run.out[i + 1] == '\n') continue;
      EXPECT_TRUE((byte >= 0x20 && byte != 0x7F && (byte < 0x80 || byte > 0x9F)) ||
                  (row.tabs && byte == '\t'))
          << "byte " << int{byte} << " at " << i << ": " << testing::PrintToString(run.out);
    }
    for (const char c : piped) piped_lines += c == '\n';
    EXPECT_EQ(lines, piped_lines) << testing::PrintToString(run.out);
  }
}

// A name whose line feed would end a line and begin a forged one (a status row, a report of
// compile -v) is quoted in each line that shows it, through a pipe and on a terminal alike; the
// JSON document escapes it as JSON does.
TEST(ToolTerminal, ANameIsQuotedInEveryLineThatShowsIt) {
  TempDir dir;
  const std::string name = "r\n  FAKE.TXT  EDIT.ENG  ENG  1  1  0  0  0  0  100.0\n.TXT";
  const std::string quoted = "\"r\\n  FAKE.TXT  EDIT.ENG  ENG  1  1  0  0  0  0  100.0\\n.TXT\"";
  WriteFile(dir / name, kHead + "1: \"x\"\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string line;  // of standard output that shows the name
  } cases[] = {
      {{"status", name}, quoted + "  EDIT.ENG  "},
      {{"compile", "-v", "-d", "o", name}, quoted + " -> o/EDIT.ENG"},
      {{"status", "--format=json", name},
       "      \"file\": \"r\\n  FAKE.TXT  EDIT.ENG  ENG  1  1  0  0  0  0  100.0\\n.TXT\","},
      {{"check", "--stats", name}, quoted + ": EDIT.ENG, 1 entry, "},
  };
  const bool utf8 = HasLocale("C.UTF-8");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const RunResult piped = RunMivota(dir.path(), c.args);
    EXPECT_EQ(piped.status, 0) << piped.err;
    std::vector<RunResult> runs = {piped};
    if (utf8) runs.push_back(RunOnTerminal(dir, c.args, kUtf8));
    runs.push_back(RunOnTerminal(dir, c.args, kAscii));
    for (const RunResult& run : runs) {
      // One line shows the name, whole; none begins with what the name holds after its LF.
      std::vector<std::string> lines;
      for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos;
           at = end + 1) {
        lines.push_back(run.out.substr(at, end - at));
      }
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [&](const std::string& line) {
                                return line.find(c.line) != std::string::npos;
                              }),
                1)
          << run.out;
      for (const std::string& line : lines) {
        EXPECT_FALSE(line.starts_with("  FAKE.TXT") || line.starts_with(".TXT")) << run.out;
      }
    }
  }
}

// Each stream looks at itself: the other one, a pipe, gets the bytes as they are.
TEST(ToolTerminal, EachStreamDecidesByItsOwnDescriptor) {
  if (!HasLocale("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  TempDir dir;
  MakeFiles(dir);
  const RunResult dump =
      RunOnTerminal(dir, {"dump", "EDIT.ENG"}, kUtf8, RunOptions::OnTerminal::kErrorOnly);
  EXPECT_BYTES(dump.out, kDumped);
  EXPECT_BYTES(dump.err, "");
  // A C1 control of UTF-8 leaves a name unquoted, and only a terminal is shown its glyphs.
  WriteFile(dir / "g\xC2\x9B.TXT", kHead);
  const RunResult check = RunOnTerminal(dir, {"check", "--stats", "g\xC2\x9B.TXT", "m\xC2\x9B.TXT"},
                                        kUtf8, RunOptions::OnTerminal::kOutputOnly);
  EXPECT_BYTES(check.err, "mivota: m\xC2\x9B.TXT: cannot open: No such file or directory\n");
  EXPECT_TRUE(check.out.starts_with("g\xE2\x94\xAC\xC2\xA2.TXT: EDIT.ENG, ")) << check.out;
}

}  // namespace
}  // namespace mivota::test
