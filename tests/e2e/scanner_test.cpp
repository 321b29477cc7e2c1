// The line scanner end to end: how real source files are cut into lines, split into tag and
// quoted value, and which line number an error reports.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace mivota::test {
namespace {

using namespace std::string_literals;

// Compiles `source` as the one file "src.txt" of a fresh directory.
RunResult CompileSource(std::string_view source) {
  TempDir dir;
  WriteFile(dir / "src.txt", source);
  return RunMivotac(dir.path(), {"src.txt"});
}

std::string Reading() { return Banner() + Marked("Reading file src.txt"); }

std::string MissingQuote(int line) {
  return Reading() + Marked("Missing \" in line #" + std::to_string(line));
}

std::string Writes(std::string_view output_name) {
  return Reading() + Marked("Writing file " + std::string(output_name));
}

// The output name of a source without a program name begins with ".": it shows what was read,
// and the file is refused.
std::string Refused(std::string_view output_name) {
  return Writes(output_name) + Marked("Couldn't write languagefile.");
}

bool EndsWithWritingLine(const std::string& out) {
  const std::size_t last = out.rfind("\r\n", out.size() - 3);
  return last != std::string::npos && out.compare(last + 2, 15, "\xFE Writing file ") == 0;
}

struct Case {
  const char* what;
  std::string source;
  std::string out;
};

void ExpectRuns(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run = CompileSource(c.source);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, EndsWithWritingLine(c.out) ? 0 : 1);
    EXPECT_BYTES(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
}

// The output name shows which keyword lines were read and what their values were.
TEST(Scanner, LineEndsAndTheEndOfTheFile) {
  ExpectRuns({
      {"CR LF", "PROGNAME: \"p\"\r\nLANGID: \"l\"\r\n", Writes("P.L")},
      {"CR only", "PROGNAME: \"p\"\rLANGID: \"l\"\r", Writes("P.L")},
      {"CR, then CR LF: a blank line between", "PROGNAME: \"p\"\r\r\nLANGID: \"l\"\r\n",
       Writes("P.L")},
      {"LF before a CR belongs to the line", "PROGNAME: \"p\"\n\rLANGID: \"l\"\n\r", Writes("P.L")},
      {"no line end after the last line", "PROGNAME: \"p\"\r\nLANGID: \"l\"", Writes("P.L")},
      {"LF only: one line, the rest is its remark", "LANGID: \"l\"\nbad\nPROGNAME: p\n",
       Refused(".L")},
      {"LF only: the tag runs over the LF", "bad\nLANGID: \"l\"\n",
       Reading() + Marked("Unrecognised info on line #1")},
      {"LF alone after CR LF starts a line", "PROGNAME: \"p\"\r\n\nLANGID: \"l\"\r\n",
       Reading() + Marked("Unrecognised info on line #2")},
      {"0x1A at the start of a line ends the file",
       "PROGNAME: \"p\"\r\nLANGID: \"l\"\r\n\x1A"
       "bad",
       Writes("P.L")},
      {"0x1A after the value ends the file", "PROGNAME: \"p\"\r\nLANGID: \"l\"\x1A\r\nbad\r\n",
       Writes("P.L")},
      {"0x1A inside the value ends the line", "LANGID: \"l\"\r\nPROGNAME: \"p\x1Aq\"\r\n",
       MissingQuote(2)},
      {"0x1A between CR and LF", "PROGNAME: \"p\"\r\nLANGID: \"l\"\r\x1A\nbad", Writes("P.L")},
      {"bad last line without line end", "PROGNAME: \"p\"\r\nbad", MissingQuote(2)},
  });
}

TEST(Scanner, TagAndQuotedValue) {
  const std::string p = "PROGNAME: \"p\"\r\n";
  ExpectRuns({
      {"blank and comment lines are skipped", ";c\r\n\r\n" + p + ";\r\n\r\nLANGID: \"l\"\r\n",
       Writes("P.L")},
      {"tag in any case", "progname: \"p\"\r\nLanGid: \"l\"\r\n", Writes("P.L")},
      {"several spaces before the value", "PROGNAME:    \"p\"\r\nLANGID: \"l\"", Writes("P.L")},
      {"remark without a quote", p + "LANGID: \"l\" a remark\r\n", Writes("P.L")},
      {"remark with a quote extends the value", "LANGID: \"l\"\r\nPROGNAME: \"a\" b\"\r\n",
       Writes("A\" B.L")},
      {"inner quotes are kept", "LANGID: \"l\"\r\nPROGNAME: \"a\"b\"\r\n", Writes("A\"B.L")},
      {"empty value", "LANGID: \"l\"\r\nPROGNAME: \"\"\r\n", Refused(".L")},
      {"tab inside the tag", p + "LANGID:\t \"l\"\r\n",
       Reading() + Marked("Unrecognised info on line #2")},
      {"0x00 inside the tag", p + "LANGID:\0 \"l\"\r\n"s,
       Reading() + Marked("Unrecognised info on line #2")},
      {"0x00 starts a line that is not blank", p + "\0LANGID: \"l\"\r\n"s,
       Reading() + Marked("Unrecognised info on line #2")},
      {"indented line with good quotes has an empty tag", p + " \"l\"\r\n",
       Reading() + Marked("Unrecognised info on line #2")},
      {"only the first ten bytes of the tag count", p + "LANGID:xyzw \"l\"\r\n",
       Reading() + Marked("Unrecognised info on line #2")},
  });
}

TEST(Scanner, QuoteCheckFailures) {
  struct Bad {
    const char* what;
    std::string line;
  } lines[] = {
      {"spaces only", "   "},
      {"one space", " "},
      {"tab only", "\t"},
      {"0x00 only", "\0"s},
      {"indented comment", " ;comment"},
      {"indented line", " LANGID: \"l\""},
      {"tag directly followed by the quote", "LANGID:\"l\""},
      {"tab instead of the space", "LANGID:\t\"l\""},
      {"tag alone", "LANGID:"},
      {"tag and space alone", "LANGID: "},
      {"one quote only", "LANGID: \""},
      {"opening quote without a closing one", "LANGID: \"l"},
      {"value that does not begin with a quote", "LANGID: l\""},
      {"text before the quoted value", "LANGID: x \"l\""},
      {"no quotes at all", "LANGID: l"},
      {"a number tag with a bad value", "1: text"},
  };
  for (const Bad& bad : lines) {
    SCOPED_TRACE(bad.what);
    // Two lines before it count too: a comment and a good one.
    const RunResult run = CompileSource(";c\r\nPROGNAME: \"p\"\r\n" + bad.line + "\r\nrest\r\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_BYTES(run.out, MissingQuote(3));
  }
}

TEST(Scanner, OnlyTheFirst255BytesOfALineCount) {
  const std::string l = "LANGID: \"l\"\r\n";
  const std::string head = "PROGNAME: \"";  // 11 bytes
  ExpectRuns({
      {"closing quote as byte 255", l + head + std::string(243, 'p') + "\"\r\n",
       Writes("PPPPPPPP.L")},
      {"closing quote as byte 256", l + head + std::string(244, 'p') + "\"\r\n", MissingQuote(2)},
      {"a quote beyond byte 255 does not extend the value",
       l + head + "p\"" + std::string(250, ' ') + "q\"\r\n", Writes("P.L")},
      {"the rest of a long line is skipped up to its line end",
       l + head + "p\"" + std::string(300, 'x') + "\r\nbad\r\n", MissingQuote(3)},
      {"a CR LF beyond byte 255 ends the line",
       l + head + "p\"" + std::string(100000, 'x') + "\r\nPROGNAME: \"q\"\r\nbad\r\n",
       MissingQuote(4)},
      {"0x1A beyond byte 255 ends the file",
       l + head + "p\"" + std::string(300, 'x') + "\x1A\r\nbad\r\n", Writes("P.L")},
  });
}

TEST(Scanner, ZeroBytesAreOrdinaryBytesOfTheValue) {
  TempDir dir;
  WriteFile(dir / "src.txt",
            "PROGNAME: \"p\"\r\nLANGID: \"l\"\r\nENTER: \"a\0b\"\r\nBRACKRIGHTX \"r\"\r\n"s);
  const RunResult run = RunMivotac(dir.path(), {"src.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out, Banner() + Marked("Reading file src.txt") + Marked("Writing file P.L"));
  const auto file = ReadFile(dir / "P.L");
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), 78u);
  EXPECT_BYTES(file->substr(55, 4),
               "\x03"
               "a\0b"s);        // Enter
  EXPECT_EQ((*file)[53], 'r');  // BrackRight, from a tag cut to ten bytes
}

// The line number counts every physical line and is a 16-bit number.
TEST(Scanner, LineNumberOfAnError) {
  struct Numbered {
    int line;
    const char* digits;
  } numbered[] = {
      {1, "1"},         {7, "7"},     {10, "10"},   {12345, "12345"},
      {65535, "65535"}, {65536, "0"}, {65537, "1"}, {70000, "4464"},
  };
  for (const Numbered& n : numbered) {
    SCOPED_TRACE(n.line);
    std::string source;
    for (int i = 1; i < n.line; ++i) source += i % 2 ? ";c\r\n" : "\r\n";
    source += "bad\r\n";
    for (int i = n.line; i < 70000; ++i) source += "\r\n";
    const RunResult run = CompileSource(source);
    EXPECT_EQ(run.status, 1);
    EXPECT_BYTES(run.out, Reading() + Marked(std::string("Missing \" in line #") + n.digits));
  }
}

// Whatever bytes a source holds, the run ends with a message of the catalogue.
TEST(Scanner, BinaryGarbageEndsWithACatalogueMessage) {
  const std::vector<std::string> catalogue = {
      "Missing \" in line #",
      "Unrecognised info on line #",
      "Illegal StringTag in line #",
      "Missing argument in line #",
      "Unknown indentifier in line #",
      "Couldn't write languagefile.",
      "Writing file ",
  };
  std::mt19937 random(20261222);
  for (int round = 0; round < 24; ++round) {
    std::string source(16 + random() % 3000, '\0');
    for (char& c : source) c = static_cast<char>(random());
    if (round % 3 == 0) source[0] = '1';  // get past the quote check now and then
    if (round % 3 == 0) source.replace(1, 4, ": \"%");
    SCOPED_TRACE(round);
    const RunResult run = CompileSource(source);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(run.out.starts_with(Reading())) << HexDiff(Reading(), run.out);
    // The last marked line is the message; only a caret report (two lines) may follow it.
    const std::size_t mark = run.out.rfind("\r\n\xFE ");
    ASSERT_NE(mark, std::string::npos);
    const std::string rest = run.out.substr(mark + 4);
    bool known = false;
    for (const std::string& text : catalogue) known = known || rest.starts_with(text);
    EXPECT_TRUE(known) << HexDiff("", rest);
    EXPECT_EQ(run.status, rest.starts_with("Writing file ") ? 0 : 1);
  }
}

TEST(Scanner, GiantLineIsReadInFlatMemory) {
  // One line of 1 GiB zero bytes, made sparse, so it costs no disk space.
  TempDir dir;
  const std::string path = dir / "src.txt";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const bool made = ::ftruncate(fd, off_t{1} << 30) == 0;
  ::close(fd);
  if (!made) GTEST_SKIP() << "this file system cannot make a 1 GiB sparse file";

  const RunResult run = RunMivotac(dir.path(), {"src.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_BYTES(run.out, Reading() + Marked("Missing \" in line #1"));
  rusage usage{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "peak resident set of the run in KiB";
}

}  // namespace
}  // namespace mivota::test
