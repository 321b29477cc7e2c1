// String lines end to end: tags, the placeholder check with its caret report, the escapes and
// how the lines of one number merge, each checked on the console bytes and the language file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace mivota::test {
namespace {

using namespace std::string_literals;

// One entry of the expected language file: its Id and its text.
struct Entry {
  std::uint16_t id;
  std::string text;
};

std::string Word(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// The language file of a source whose only keyword lines are PROGNAME: "t" and LANGID: "x".
std::string ExpectedFile(std::uint16_t count, const std::vector<Entry>& entries) {
  std::string file = "Quorbantech language file v1.10\x1A"s;  // Signature
  file += "\x10\x01"s;                                        // Version
  file += "\x01T\0\0\0\0\0\0\0"s;                             // ProgName
  file += "\x01X\0\0"s;                                       // LangId
  file += std::string(8, '\0');                               // the one-byte settings
  file += std::string(11, '\0');                              // Enter
  file += std::string(10, '\0');                              // Reserved
  file += Word(count);
  std::string texts;
  for (const Entry& entry : entries) {
    file += Word(entry.id) + Word(static_cast<std::uint16_t>(texts.size()));
    file += static_cast<char>(entry.text.size());
    texts += entry.text;
  }
  return file + texts;
}

// Joins lines into a source with CR LF line ends.
std::string Source(const std::vector<std::string>& lines) {
  std::string source;
  for (const std::string& line : lines) source += line + "\r\n";
  return source;
}

struct Compiled {
  RunResult run;
  std::optional<std::string> file;  // T.X, when it was written
};

// Compiles `lines`, followed by the keyword lines that name the output T.X, as SRC.TXT. The lines
// keep their own line numbers, from 1.
Compiled Compile(std::vector<std::string> lines) {
  lines.push_back("PROGNAME: \"t\"");
  lines.push_back("LANGID: \"x\"");
  TempDir dir;
  WriteFile(dir / "SRC.TXT", Source(lines));
  Compiled compiled;
  compiled.run = RunMivotac(dir.path(), {"SRC.TXT"});
  compiled.file = ReadFile(dir / "T.X");
  return compiled;
}

std::string Listing(const std::vector<std::string>& lines) {
  std::string listing = "source:\n";
  for (const std::string& line : lines) listing += "  " + line + "\n";
  return listing;
}

// A source that compiles: the two progress lines, exit status 0 and exactly this file.
struct Accepted {
  std::vector<std::string> lines;
  std::uint16_t count;
  std::vector<Entry> entries;
};

void ExpectAccepted(const Accepted& c) {
  SCOPED_TRACE(Listing(c.lines));
  const Compiled compiled = Compile(c.lines);
  EXPECT_EQ(compiled.run.status, 0);
  EXPECT_BYTES(compiled.run.out,
               Banner() + Marked("Reading file SRC.TXT") + Marked("Writing file T.X"));
  ASSERT_TRUE(compiled.file.has_value());
  EXPECT_BYTES(*compiled.file, ExpectedFile(c.count, c.entries));
}

// A source that stops the run: these console lines after "Reading file ", exit status 1 and no
// language file.
struct Rejected {
  std::vector<std::string> lines;
  std::string console;
};

void ExpectRejected(const Rejected& c) {
  SCOPED_TRACE(Listing(c.lines));
  const Compiled compiled = Compile(c.lines);
  EXPECT_EQ(compiled.run.status, 1);
  EXPECT_BYTES(compiled.run.out, Banner() + Marked("Reading file SRC.TXT") + c.console);
  EXPECT_FALSE(compiled.file.has_value());
}

std::string Text(std::string_view tag, std::string_view text) {
  return std::string(tag) + " \"" + std::string(text) + "\"";
}

TEST(StringTags, NameTheirStringAndKindOfLine) {
  const Accepted cases[] = {
      {{"12: \"a\""}, 1, {{12, "a"}}},
      {{"12+ \"a\""}, 0, {{0, "A\0"s}}},
      {{"12x \"a\""}, 1, {{12, "a"}}},
      {{"12. \"a\""}, 1, {{12, "a"}}},
      {{"12X \"a\""}, 1, {{12, "a"}}},
      // Without a terminator the last digit is taken for one.
      {{"12 \"a\""}, 1, {{1, "a"}}},
      {{"1: \"a\""}, 1, {{1, "a"}}},
      {{"500: \"a\""}, 1, {{500, "a"}}},
      {{"007: \"a\""}, 1, {{7, "a"}}},
      // The number keeps its low 16 bits.
      {{"65537: \"a\""}, 1, {{1, "a"}}},
      {{"66036: \"a\""}, 1, {{500, "a"}}},
      // Ten bytes, the most a tag keeps.
      {{"000000001: \"a\""}, 1, {{1, "a"}}},
      {{"000000001:xyz \"a\""}, 1, {{1, "a"}}},
      {{"1: \"a\"", "1:   \"b\"   remark"}, 2, {{1, "ab"}}},
  };
  for (const Accepted& c : cases) ExpectAccepted(c);
}

TEST(StringTags, BadTagsStopTheRunWithTheirLineNumber) {
  const std::string unrecognised = Marked("Unrecognised info on line #1");
  const std::string illegal = Marked("Illegal StringTag in line #1");
  const Rejected cases[] = {
      {{"5 \"a\""}, illegal},
      {{"0: \"a\""}, illegal},
      {{"501: \"a\""}, illegal},
      {{"A1: \"a\""}, unrecognised},
      {{"+5: \"a\""}, unrecognised},
      {{"1A: \"a\""}, illegal},
      {{"1+: \"a\""}, illegal},
      {{"12++ \"a\""}, illegal},
      {{"65536: \"a\""}, illegal},
      {{"0000000001: \"a\""}, illegal},
      {{"0+ \"a\""}, illegal},
      // A line that begins with a space has an empty tag.
      {{" \"a\""}, unrecognised},
      {{"LANGID \"x\""}, unrecognised},
      {{"; comment", "", "1: \"a\"", "501: \"b\"", "2: \"c\""},
       Marked("Illegal StringTag in line #4")},
      {{"1: \"a\"", "x: \"b\""}, Marked("Unrecognised info on line #2")},
  };
  for (const Rejected& c : cases) ExpectRejected(c);
}

TEST(Placeholders, AcceptedOnesPassAndELRBecomeUpperCase) {
  const Accepted cases[] = {
      {{Text("1:", "")}, 1, {{1, ""}}},
      {{Text("1:", "no placeholder")}, 1, {{1, "no placeholder"}}},
      {{Text("1:", "%e and %s")}, 1, {{1, "%E and %s"}}},
      {{Text("1:", "%l%r%n%y")}, 1, {{1, "%L%R%n%y"}}},
      {{Text("1:", "%E%L%N%R%S%Y")}, 1, {{1, "%E%L%N%R%S%Y"}}},
      // Key texts are checked as well, and upper-cased afterwards.
      {{Text("1+", "%e%n")}, 0, {{0, "%E%N\0"s}}},
      // The check runs before the escapes: the "%" of #25 is not examined, and ^% takes the "%".
      {{Text("1:", "#25x")}, 1, {{1, "%x"}}},
      {{Text("1:", "^%E")},
       1,
       {{1,
         "\xE5"
         "E"}}},
  };
  for (const Accepted& c : cases) ExpectAccepted(c);
}

TEST(Placeholders, FaultsPrintTheTextAndACaretUnderIt) {
  const Rejected cases[] = {
      {{"; a percent sign cannot end a text", ";", ";", ";", ";", ";", Text("1:", "100%")},
       Marked("Missing argument in line #7") + Line("100%") + Line("    ^")},
      {{Text("1:", "%x")}, Marked("Unknown indentifier in line #1") + Line("%x") + Line(" ^")},
      {{Text("1:", "%%")}, Marked("Unknown indentifier in line #1") + Line("%%") + Line(" ^")},
      {{Text("1:", "%%E")}, Marked("Unknown indentifier in line #1") + Line("%%E") + Line(" ^")},
      {{Text("1:", "%E%")}, Marked("Missing argument in line #1") + Line("%E%") + Line("   ^")},
      // The report shows the rewrites made before the fault.
      {{Text("1:", "%l then %q")},
       Marked("Unknown indentifier in line #1") + Line("%L then %q") + Line("         ^")},
      // 0x82 upper-cases to a capital, but to no identifier.
      {{Text("1:", "%\x82")},
       Marked("Unknown indentifier in line #1") + Line("%\x82") + Line(" ^")},
      {{Text("1:", "%")}, Marked("Missing argument in line #1") + Line("%") + Line(" ^")},
      // Escapes are not expanded in the report; a tab counts as one column.
      {{Text("1:", "^G\t%q")},
       Marked("Unknown indentifier in line #1") + Line("^G\t%q") + Line("    ^")},
      {{Text("1:", "a\0%q"s)},
       Marked("Unknown indentifier in line #1") + Line("a\0%q"s) + Line("   ^")},
      {{Text("2+", "%e%z")},
       Marked("Unknown indentifier in line #1") + Line("%E%z") + Line("   ^")},
      {{Text("1:", "ok"), Text("1:", "50% off")},
       Marked("Unknown indentifier in line #2") + Line("50% off") + Line("   ^")},
  };
  for (const Rejected& c : cases) ExpectRejected(c);
}

TEST(Escapes, ExpandToTheBytesTheyName) {
  struct Case {
    std::string text, stored;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"^G^g", "\x07\x07"},
      {"a^@b", "ab"},
      {"^@", ""},
      {"^A^a", "\x01\x01"},
      {"^M^m", "\x0D\x0D"},
      {"^[", "\x1B"},
      {"^^", "\x1E"},
      {"^_", "\x1F"},
      {"^?", "\xFF"},
      {"^ ", "\xE0"},
      {"^1", "\xF1"},
      {"^\x81", "\x5A"},
      {"^#41",
       "\xE3"
       "41"},
      // A caret that ends a text stays a caret.
      {"ab^", "ab^"},
      {"^", "^"},
      {"#41", "A"},
      {"#41#42", "AB"},
      {"#4142", "A42"},
      {"#0D#0A", "\r\n"},
      {"#0d#0a", "\r\n"},
      {"#FF#fe", "\xFF\xFE"},
      {"#00", ""},
      {"x#00y", "xy"},
      {"ab#4", "ab\x04"},
      {"ab#0", "ab"},
      {"ab#", "ab"},
      {"#4 x", "\x04x"},
      {"#4\tx", "\x04x"},
      {"#4\xFFx", "\x04x"},
      {"#4\0x"s, "\x04x"},
      {"#0 x", "x"},
      {"#G1x", "x"},
      {"# 4x", "x"},
      {"#-1x", "x"},
      {"#+1x", "x"},
      {"#$1x", "x"},
      {"##41", "1"},
      {"50%E", "50%E"},
      {"a\tb", "a\tb"},
      {"a\0b"s, "ab"},
      {"\0\0"s, ""},
  };
  for (const Case& c : cases) {
    ExpectAccepted({{Text("1:", c.text)}, 1, {{1, c.stored}}});
    // Key texts are expanded the same way, then upper-cased.
    std::string key;
    for (const char b : c.stored) key += b >= 'a' && b <= 'z' ? static_cast<char>(b - 0x20) : b;
    ExpectAccepted({{Text("1+", c.text)}, 0, {{0, key + '\0'}}});
  }
}

TEST(StringMerge, KeysGoInFrontAndTextsJoin) {
  const std::string a200(200, 'a'), b100(100, 'b');
  const Accepted cases[] = {
      {{"3+ \"y\"", "3: \"Yes\""}, 1, {{3, "Y\0Yes"s}}},
      {{"3: \"Yes\"", "3+ \"y\""}, 1, {{3, "Y\0Yes"s}}},
      {{"2+ \"a\"", "2+ \"b\""}, 0, {{0, "B\0A\0"s}}},
      {{"4: \"ab\"", "4: \"cd\""}, 2, {{4, "abcd"}}},
      {{"4: \"ab\"", "4+ \"k\"", "4: \"cd\"", "4+ \"m\""}, 2, {{4, "M\0K\0abcd"s}}},
      // An empty text line sets the Id and raises Count; an empty key line adds one 0x00.
      {{"5: \"\""}, 1, {{5, ""}}},
      {{"5: \"ab\"", "5: \"\""}, 2, {{5, "ab"}}},
      {{"6+ \"\""}, 0, {{0, "\0"s}}},
      {{"6+ \"\"", "6: \"x\""}, 1, {{6, "\0x"s}}},
      // Key texts are upper-cased after their escapes are expanded, accented letters included.
      {{"7+ \"#61\""}, 0, {{0, "A\0"s}}},
      {{"7+ \"\x84\x81\x83n\""}, 0, {{0, "\x8E\x9A\x83N\0"s}}},
      // Entries stand in ascending order, one that only key lines touched with Id 0.
      {{"3: \"c\"", "1: \"a\"", "2+ \"b\""}, 2, {{1, "a"}, {0, "B\0"s}, {3, "c"}}},
      // A text keeps its first 255 bytes; a later key line pushes its end further out.
      {{"8: \"" + a200 + "\"", "8: \"" + b100 + "\""}, 2, {{8, a200 + std::string(55, 'b')}}},
      {{"8: \"" + a200 + "\"", "8: \"" + b100 + "\"", "8+ \"k\""},
       2,
       {{8, "K\0"s + a200 + std::string(53, 'b')}}},
      {{"8+ \"" + a200 + "\"", "8+ \"" + b100 + "\""},
       0,
       {{0, std::string(100, 'B') + '\0' + std::string(154, 'A')}}},
  };
  for (const Accepted& c : cases) ExpectAccepted(c);
}

// The source of the worked example, in a directory of its own.
TEST(StringLines, WorkedExampleGivesItsLanguageFile) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "LANG").c_str(), 0777), 0);
  WriteFile(dir / "LANG/ENGLISH.TXT",
            Source({"; English texts of EDIT", "LANGID: \"eng\"", "PROGNAME: \"edit\"",
                    "YESDEF: \"Y\"", "1: \"Overwrite the file? (%y/n)^G\"", "1+ \"yn\""}));
  const RunResult run = RunMivotac(dir.path(), {"LANG/ENGLISH.TXT"});
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out,
               Banner() + Marked("Reading file ENGLISH.TXT") + Marked("Writing file EDIT.ENG"));
  std::string expected = "Quorbantech language file v1.10\x1A"s;  // Signature
  expected += "\x10\x01"s;                                        // Version 0x0110
  expected += "\004EDIT\0\0\0\0"s;                                // ProgName
  expected += "\003ENG"s;                                         // LangId
  expected += "Y\0\0\0\0\0\0\0"s;       // YesDef, then the seven settings the source leaves unset
  expected += std::string(11, '\0');    // Enter
  expected += std::string(10, '\0');    // Reserved
  expected += "\x01\x00"s;              // Count
  expected += "\x01\x00\x00\x00\x1E"s;  // Id 1, Offset 0, Length 30
  expected += "YN\0Overwrite the file? (%y/n)\x07"s;  // the key text, then the text
  EXPECT_BYTES(ReadFile(dir / "LANG/EDIT.ENG").value_or("(missing)"), expected);
}

TEST(StringLines, AnErrorInTheSecondOfThreeSourcesEndsTheRun) {
  TempDir dir;
  WriteFile(dir / "A.TXT", Source({"PROGNAME: \"a\"", "LANGID: \"one\"", "1: \"first\""}));
  WriteFile(dir / "B.TXT", Source({"PROGNAME: \"b\"", "LANGID: \"two\"", "1: \"50%\""}));
  WriteFile(dir / "C.TXT", Source({"PROGNAME: \"c\"", "LANGID: \"thr\"", "1: \"third\""}));
  const RunResult run = RunMivotac(dir.path(), {"*.TXT"});
  EXPECT_EQ(run.status, 1);
  EXPECT_BYTES(run.out, Banner() + Marked("Reading file A.TXT") + Marked("Writing file A.ONE") +
                            Marked("Reading file B.TXT") + Marked("Missing argument in line #3") +
                            Line("50%") + Line("   ^"));
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"A.ONE", "A.TXT", "B.TXT", "C.TXT"}));
  std::string expected = "Quorbantech language file v1.10\x1A\x10\x01"s;
  expected += "\001A\0\0\0\0\0\0\0\003ONE"s;                 // ProgName, LangId
  expected += std::string(8 + 11 + 10, '\0') + "\x01\x00"s;  // ... Reserved, Count 1
  expected += "\x01\x00\x00\x00\x05"s + "first";             // the index entry and the text
  EXPECT_BYTES(ReadFile(dir / "A.ONE").value_or("(missing)"), expected);
}

TEST(StringLines, AllFiveHundredNumbersStandInTheIndexInOrder) {
  std::vector<std::string> lines;
  std::vector<Entry> entries;
  for (int number = 500; number >= 1; --number) {
    lines.push_back(std::to_string(number) + ": \"s" + std::to_string(number) + "\"");
  }
  for (std::uint16_t number = 1; number <= 500; ++number) {
    entries.push_back({number, "s" + std::to_string(number)});
  }
  const Compiled compiled = Compile(lines);
  EXPECT_EQ(compiled.run.status, 0);
  ASSERT_TRUE(compiled.file.has_value());
  EXPECT_BYTES(*compiled.file, ExpectedFile(500, entries));
}

TEST(StringLines, CountWrapsAfter65535TextLines) {
  const std::vector<std::string> lines(65537, "1: \"a\"");
  const Compiled compiled = Compile(lines);
  EXPECT_EQ(compiled.run.status, 0);
  ASSERT_TRUE(compiled.file.has_value());
  EXPECT_BYTES(*compiled.file, ExpectedFile(1, {{1, std::string(255, 'a')}}));
}

}  // namespace
}  // namespace mivota::test
