// The console on a terminal: a UTF-8 terminal shows code page 437 text as its characters and
// names as their bytes, and no terminal ever receives a raw control byte. Through a pipe the same
// runs give the raw bytes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/terminal.h"

namespace mivota::test {
namespace {

const std::vector<std::string> kUtf8 = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
const std::vector<std::string> kAscii = {"LANG=C", "LC_ALL=C"};

// A message line as a UTF-8 terminal shows it: the mark 0xFE is U+25A0.
std::string Shown(std::string_view text) { return "\xE2\x96\xA0 " + std::string(text) + "\r\n"; }

struct Case {
  const char* what;
  std::string name;  // of the one entry in the directory; a source unless `directory`
  std::string source;
  bool directory;
  std::string piped;     // standard output as a pipe
  std::string terminal;  // standard output on a UTF-8 terminal
};

std::vector<Case> Cases() {
  return {
      {"names as bytes, the output name converted", "\x8E\xC3\xA9.txt",
       "PROGNAME: \"\x8E\"\r\nLANGID: \"x\"\r\n", false,
       Banner() + Marked("Reading file \x8E\xC3\xA9.txt") + Marked("Writing file \x8E.X"),
       Banner() + Shown("Reading file \x8E\xC3\xA9.txt") + Shown("Writing file \xC3\x84.X")},
      {"control bytes of a name as glyphs", "a\x1B[2J\t\x7F\r\n.txt", "", true,
       Banner() + Marked("Reading file a\x1B[2J\t\x7F\r\n.txt") +
           Marked("Couldn't open a\x1B[2J\t\x7F\r\n.txt"),
       Banner() +
           Shown("Reading file "
                 "a\xE2\x86\x90[2J\xE2\x97\x8B\xE2\x8C\x82\xE2\x99\xAA\xE2\x97\x99.txt") +
           Shown("Couldn't open "
                 "a\xE2\x86\x90[2J\xE2\x97\x8B\xE2\x8C\x82\xE2\x99\xAA\xE2\x97\x99.txt")},
      {"a C1 control of UTF-8 in a name as glyphs",
       "a\xC2\x9B"
       "2J.txt",
       "", true,
       Banner() +
           Marked("Reading file a\xC2\x9B"
                  "2J.txt") +
           Marked("Couldn't open a\xC2\x9B"
                  "2J.txt"),
       Banner() +
           Shown("Reading file a\xE2\x94\xAC\xC2\xA2"
                 "2J.txt") +
           Shown("Couldn't open a\xE2\x94\xAC\xC2\xA2"
                 "2J.txt")},
      {"a control byte in the output name", "b.txt", "PROGNAME: \"\x07\"\r\nLANGID: \"x\"\r\n",
       false, Banner() + Marked("Reading file b.txt") + Marked("Writing file \x07.X"),
       Banner() + Shown("Reading file b.txt") + Shown("Writing file \xE2\x80\xA2.X")},
      {"the source text of a caret report", "c.txt", "1: \"\x84\x1B%q\"\r\n", false,
       Banner() + Marked("Reading file c.txt") + Marked("Unknown indentifier in line #1") +
           "\x84\x1B%q\r\n   ^\r\n",
       Banner() + Shown("Reading file c.txt") + Shown("Unknown indentifier in line #1") +
           "\xC3\xA4\xE2\x86\x90%q\r\n   ^\r\n"},
  };
}

void MakeEntry(const TempDir& dir, const Case& c) {
  if (c.directory) {
    ASSERT_EQ(::mkdir((dir / c.name).c_str(), 0755), 0);
  } else {
    WriteFile(dir / c.name, c.source);
  }
}

TEST(Terminal, PipeGetsTheRawBytes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeEntry(dir, c);
    const RunResult run = RunMivotac(dir.path(), {"*"});
    EXPECT_BYTES(run.out, c.piped);
    EXPECT_EQ(run.err, "");
  }
}

TEST(Terminal, Utf8TerminalShowsCodePage437Characters) {
  if (!HasLocale("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  const RunResult usage = RunMivotacOnTerminal("/", {}, kUtf8);
  EXPECT_EQ(usage.status, 0);
  EXPECT_BYTES(usage.out, Banner() + Shown("Usage:  Mivotac <Input FileSpec>") +
                              Shown("The output goes to a file LANGUAGE.<LanguageID>") +
                              Shown("you may use wildcards in the filespec."));
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeEntry(dir, c);
    const RunResult run = RunMivotacOnTerminal(dir.path(), {"*"}, kUtf8);
    EXPECT_BYTES(run.out, c.terminal);
  }
}

TEST(Terminal, NoTerminalGetsARawControlByte) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeEntry(dir, c);
    const RunResult run = RunMivotacOnTerminal(dir.path(), {"*"}, kAscii);
    ASSERT_TRUE(run.out.ends_with("\r\n"));
    // The lines are those of the pipe, none of them holds a control byte.
    std::size_t lines = 0, start = 0;
    for (std::size_t end; (end = run.out.find("\r\n", start)) != std::string::npos;
         start = end + 2, ++lines) {
      for (std::size_t i = start; i < end; ++i) {
        const auto byte = static_cast<unsigned char>(run.out[i]);
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7F && (byte < 0x80 || byte > 0x9F))
            << "byte " << int{byte} << " at " << i;
      }
    }
    EXPECT_EQ(start, run.out.size());
    std::size_t piped_lines = 0;
    for (std::size_t at = 0; (at = c.piped.find("\r\n", at)) != std::string::npos; at += 2) {
      ++piped_lines;
    }
    // A CR LF in the name is no line end on the terminal; the name shows in two lines.
    const std::size_t name_line_ends = c.name.find("\r\n") == std::string::npos ? 0 : 2;
    EXPECT_EQ(lines, piped_lines - name_line_ends);
  }
}

}  // namespace
}  // namespace mivota::test
