// The golden case format: what its text and hex listings stand for, that what it writes reads
// back as the same bytes, and that a damaged file is refused with its line.
#include "tests/support/case_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace mivota::test {
namespace {

using namespace std::string_literals;

// The bytes of a text section's lines.
std::string Unescape(std::string_view text) {
  // UnescapeLine appends to `bytes`, so the lines join up in order. The LF that ends a line of the
  // text stands for no byte itself; only a written `\n` gives one.
  std::string bytes, error;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    EXPECT_TRUE(UnescapeLine(text.substr(0, eol), bytes, error)) << error;
    // A last line without an LF is dropped whole. The case needs its own branch because npos + 1
    // wraps to 0: nothing would be removed and the loop would not end.
    text.remove_prefix(eol == text.npos ? text.size() : eol + 1);
  }
  return bytes;
}

// A group `\{n*...}` gives its body n times, after the escapes inside it are resolved: `\{2*\x20}`
// is two spaces. Braces without a backslash are plain text. Expected bytes that hold a 0x00 need
// the `s` suffix, or the string would end at that byte.
TEST(CaseText, EscapesStandForTheirBytes) {
  const struct {
    std::string line, bytes;
  } cases[] = {
      {"", ""},
      {"PROGNAME: \"p\"", "PROGNAME: \"p\""},
      {"a\\r\\nb", "a\r\nb"},
      {"\\t\\0\\\\", "\t\0\\"s},
      {"\\x1A\\x1a\\xFE\\x00", "\x1A\x1A\xFE\0"s},
      {"\\{3*b}", "bbb"},
      {"a\\{1*b}c", "abc"},
      {"\\{2*;c\\r\\n\\r\\n}", ";c\r\n\r\n;c\r\n\r\n"},
      {"\\{2*\\x20}{}", "  {}"},
      {"#41 %e ^G \"", "#41 %e ^G \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Both strings are new for each case, since UnescapeLine adds to what `bytes` already holds.
    std::string bytes, error;
    EXPECT_TRUE(UnescapeLine(c.line, bytes, error)) << error;
    EXPECT_BYTES(bytes, c.bytes);
  }
}

TEST(CaseText, BadEscapesAreRefused) {
  // The refusals are a lone backslash, an unknown letter (`\R` is not `\r`), fewer than two hex
  // digits, and a group that is unclosed, empty, nested, without its `*`, or whose count is
  // missing, zero, negative or too large.
  const std::string lines[] = {
      "\\",     "a\\",           "\\q",    "\\x",     "\\x1",     "\\xG0",
      "\\{",    "\\{3",          "\\{3*a", "\\{3*}",  "\\{0*a}",  "\\{*a}",
      "\\{3a}", "\\{2*\\{2*a}}", "\\R",    "\\{3*\\", "\\{-1*a}", "\\{99999999999*a}",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::string bytes, error;
    EXPECT_FALSE(UnescapeLine(line, bytes, error));
    EXPECT_NE(error, "");
  }
}

// Text breaks after the escape of an LF, and its last line ends in an LF even when the bytes do
// not: `a`, LF, `b` becomes the lines `a\n` and `b`. Eleven equal bytes stay as they are and
// twelve become a group. Within a group `}` is written `\x7D`, as it would otherwise close the
// group, and twelve LFs stay together on one line.
TEST(CaseText, IsWrittenInLinesThatShowEveryByte) {
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"", ""},
      {"a", "a\n"},
      {"a\r\nb\r\n", "a\\r\\n\nb\\r\\n\n"},
      {"a\nb", "a\\n\nb\n"},
      {"\x1A\0\t\\\xFE\x7F"s, "\\x1A\\0\\t\\\\\\xFE\\x7F\n"},
      // A space at the end of a line, and a line that would open a section.
      {"LANGID: ", "LANGID:\\x20\n"},
      {"a \r\n ", "a \\r\\n\n\\x20\n"},
      {"--- file x\r\n--x", "\\x2D-- file x\\r\\n\n--x\n"},
      // Runs of one byte.
      {std::string(11, 'x'), "xxxxxxxxxxx\n"},
      {"a" + std::string(12, 'x') + "b", "a\\{12*x}b\n"},
      {std::string(300, ' ') + "q", "\\{300*\\x20}q\n"},
      {std::string(20, '}'), "\\{20*\\x7D}\n"},
      {std::string(12, '\n'), "\\{12*\\n}\n"},
      {std::string(13, '\0'), "\\{13*\\0}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapeText(c.bytes), c.text);
    // Reading the expected text back checks the table itself too: a wrong entry could not pass in
    // both directions.
    EXPECT_BYTES(Unescape(c.text), c.bytes);
  }
  // EscapeLine keeps its result on one line: the LF is escaped but no break follows it. A space at
  // the end is still written as `\x20`.
  EXPECT_EQ(EscapeLine("a\r\nb "), "a\\r\\nb\\x20");
}

TEST(CaseText, ReadsBackWhatItWrites) {
  // The fixed seed gives the same 500 inputs on each run, so a failure can be repeated.
  std::mt19937 random(20261222);
  for (int round = 0; round < 500; ++round) {
    // Few distinct bytes, so that runs and line ends come up often.
    const char alphabet[] = {'a', ' ', '\r', '\n', '\0', '\\', '-', '}', '\xFE', '\x1A', '{', '*'};
    std::string bytes(random() % 80, '\0');
    // Even rounds draw from the first four bytes only (`a`, space, CR, LF), which makes line ends
    // and spaces before them frequent; odd rounds use the whole alphabet. New bytes for the odd
    // rounds go after the fourth place.
    for (char& c : bytes) c = alphabet[random() % (round % 2 ? sizeof alphabet : 4)];
    SCOPED_TRACE(HexDiff("", bytes));
    const std::string text = EscapeText(bytes);
    EXPECT_BYTES(Unescape(text), bytes);
    EXPECT_TRUE(text.empty() || text.back() == '\n');
    // `at` is the start of the current line and `eol` its LF. The step moves `at` first, because
    // the next search begins from it.
    for (std::size_t eol = text.find('\n'), at = 0; eol != text.npos;
         at = eol + 1, eol = text.find('\n', at)) {
      // A line that began with `--- ` would be read as a section header, and a space at its end
      // could not be seen in the file.
      const std::string_view line = std::string_view(text).substr(at, eol - at);
      EXPECT_FALSE(line.starts_with("--- ")) << line;
      EXPECT_FALSE(line.ends_with(" ")) << line;
    }
    std::string line_bytes, error;
    EXPECT_TRUE(UnescapeLine(EscapeLine(bytes), line_bytes, error)) << error;
    EXPECT_BYTES(line_bytes, bytes);
  }
  // The alphabet above has only twelve bytes, so each of the 256 values is also tried alone.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_BYTES(Unescape(EscapeText(one)), one);
  }
}

TEST(CaseHexListing, ShowsSixteenBytesALineWithTheirOffset) {
  // The literal is split before EDIT because a hex escape takes in the hex digits that follow it,
  // and E and D are such digits. The 39 bytes make two full lines and one of seven, whose hex part
  // is padded to keep the text column in place.
  const std::string bytes =
      "Quorbantech language file v1.10\x1A\x10\x01\x04"
      "EDIT";
  EXPECT_EQ(HexListing(bytes),
            "00000000  51 75 6f 72 62 61 6e 74  65 63 68 20 6c 61 6e 67  |Quorbantech lang|\n"
            "00000010  75 61 67 65 20 66 69 6c  65 20 76 31 2e 31 30 1a  |uage file v1.10.|\n"
            "00000020  10 01 04 45 44 49 54                              |...EDIT|\n");
  EXPECT_EQ(HexListing(""), "");
  // Bytes that cannot be printed show as a dot, while a `|` in the data is shown as it is, next to
  // the bar that closes the column.
  EXPECT_EQ(HexListing("\0|"s),
            "00000000  00 7c                                             |.||\n");
}

TEST(CaseHexListing, ReadsBackWhatItWrites) {
  std::string bytes;
  // One byte is added after each round, so the sizes run from 0 to 40 and take in the exact line
  // ends at 16 and 32 as well as the short last lines between them.
  for (int size = 0; size <= 40; ++size) {
    SCOPED_TRACE(size);
    const std::string listing = HexListing(bytes);
    std::string read, error;
    for (std::size_t eol = listing.find('\n'), at = 0; eol != listing.npos;
         at = eol + 1, eol = listing.find('\n', at)) {
      // The read stops at the first refused line: the offset of a line must equal the bytes read
      // so far, so the lines after it would be refused as well.
      ASSERT_TRUE(ParseHexLine(std::string_view(listing).substr(at, eol - at), read, error))
          << error;
    }
    EXPECT_BYTES(read, bytes);
    bytes += static_cast<char>(size * 37 + 5);
  }
}

TEST(CaseHexListing, BadLinesAreRefused) {
  const struct {
    std::size_t before;  // bytes read from earlier lines
    std::string line;
  } cases[] = {
      {0, "00000010  51 75"},  // the offset is not the count so far
      {16, "00000000  51"},   {0, "0000000  51"},  {0, "000000000  51"}, {0, "00000000  5"},
      {0, "00000000  517"},   {0, "00000000  5g"}, {0, "0000000x  51"},  {0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // `before` filler bytes stand for lines already read: with 16 of them the offset 00000000 is
    // refused, though the line is well formed.
    std::string bytes(c.before, 'x'), error;
    EXPECT_FALSE(ParseHexLine(c.line, bytes, error));
    EXPECT_NE(error, "");
  }
  // The text column may be left out, and the hex part needs no padding before it. Both calls share
  // `bytes`, so the second line has to begin at offset 2.
  std::string bytes, error;
  EXPECT_TRUE(ParseHexLine("00000000  41 42  |AB|", bytes, error)) << error;
  EXPECT_TRUE(ParseHexLine("00000002  43", bytes, error)) << error;
  EXPECT_EQ(bytes, "ABC");
}

// This text is compared whole with what RenderCase writes, so it has to keep that exact form:
// section order, padded hex lines and escapes. A change here also shifts the counts and indexes
// checked below.
const std::string kCase =
    "# Two sources in a batch.\n"
    "#\n"
    "arg: *.TXT\n"
    "arg:\n"
    "--- dir EMPTY\n"
    "--- file A.TXT\n"
    "PROGNAME: \"a\"\\r\\n\n"
    "LANGID: \"x\"\\r\\n\n"
    "--- binary LANG.X\n"
    "00000000  51 75 0d 0a                                       |Qu..|\n"
    "--- file sub/B\\x8E.TXT\n"
    "--- link sub/LINK\n"
    "../A.TXT\n"
    "--- mode 0555 EMPTY\n"
    "--- mode 0444 A.TXT\n"
    "--- status 1\n"
    "--- console\n"
    "\\xFE Reading file A.TXT\\r\\n\n"
    "--- stderr\n"
    "oops\n"
    "--- output A.X\n"
    "00000000  51 75                                             |Qu|\n"
    "--- output Z\n";

TEST(CaseFile, HoldsInputsAndExpectations) {
  GoldenCase golden;
  std::string error;
  ASSERT_TRUE(ParseCase(kCase, golden, error)) << error;
  EXPECT_EQ(golden.comments, (std::vector<std::string>{"Two sources in a batch.", ""}));
  EXPECT_EQ(golden.args, (std::vector<std::string>{"*.TXT", ""}));
  // The checks below index up to `inputs[4]`, so a wrong count has to end the test here. Inputs
  // keep the order of the file; the mode sections add no entry but set the mode of an input
  // already named.
  ASSERT_EQ(golden.inputs.size(), 5u);
  EXPECT_EQ(golden.inputs[0].path, "EMPTY");
  EXPECT_TRUE(golden.inputs[0].is_directory);
  EXPECT_EQ(golden.inputs[0].mode, 0555);
  EXPECT_EQ(golden.inputs[1].mode, 0444);
  EXPECT_EQ(golden.inputs[2].mode, std::nullopt);
  EXPECT_EQ(golden.inputs[4].path, "sub/LINK");
  EXPECT_TRUE(golden.inputs[4].is_link);
  EXPECT_EQ(golden.inputs[4].bytes, "../A.TXT");
  EXPECT_EQ(golden.inputs[1].path, "A.TXT");
  EXPECT_EQ(golden.inputs[1].bytes, "PROGNAME: \"a\"\r\nLANGID: \"x\"\r\n");
  EXPECT_FALSE(golden.inputs[1].is_binary);
  EXPECT_EQ(golden.inputs[2].path, "LANG.X");
  EXPECT_TRUE(golden.inputs[2].is_binary);
  EXPECT_EQ(golden.inputs[2].bytes, "Qu\r\n");
  EXPECT_EQ(golden.inputs[3].path, "sub/B\x8E.TXT");
  EXPECT_EQ(golden.inputs[3].bytes, "");
  EXPECT_EQ(golden.expected.status, 1);
  EXPECT_EQ(golden.expected.console, "\xFE Reading file A.TXT\r\n");
  EXPECT_EQ(golden.expected.errors, "oops");
  EXPECT_EQ(golden.expected.outputs,
            (std::map<std::string, std::string>{{"A.X", "Qu"}, {"Z", ""}}));
  // `expectations_at` is the offset of the status header's first dash; 13 bytes are that line with
  // its LF.
  EXPECT_EQ(kCase.substr(golden.expectations_at, 13), "--- status 1\n");
  EXPECT_EQ(RenderCase(golden), kCase);
}

TEST(CaseFile, RewritingKeepsTheInputsAsWritten) {
  // The group of three is a form EscapeText would not choose, as it leaves even eleven equal bytes
  // plain. It survives only if the part before the status section is copied and not rendered anew.
  const std::string text =
      "# A comment\n"
      "\n"
      "arg: A\n"
      "--- file A\n"
      "x\\{3*y}\n"
      "--- status 0\n"
      "--- console\n"
      "old\n";
  GoldenCase golden;
  std::string error;
  ASSERT_TRUE(ParseCase(text, golden, error)) << error;
  // `errors` stays empty, and the rewritten case then has no stderr section. The new output
  // appears as a hex listing, even for a byte that can be printed.
  CaseRun run;
  run.status = 1;
  run.console = "new\r\n";
  run.outputs["B"] = "b";
  EXPECT_EQ(RewriteCase(text, golden, run),
            "# A comment\n"
            "\n"
            "arg: A\n"
            "--- file A\n"
            "x\\{3*y}\n"
            "--- status 1\n"
            "--- console\n"
            "new\\r\\n\n"
            "--- output B\n"
            "00000000  62                                                |b|\n");
}

TEST(CaseFile, DamagedFilesAreRefusedWithTheirLine) {
  const std::string head = "arg: A\n--- file A\nx\n";
  const std::string tail = "--- status 0\n--- console\nok\n";
  const struct {
    std::string text;
    std::string error;  // how the message begins
  } cases[] = {
      {"", "a case needs"},
      {head, "a case needs"},
      {head + "--- status 0\n", "a case needs"},
      {head + tail.substr(0, tail.size() - 1), "line 6: the file does not end"},
      {"text\n" + head + tail, "line 1: before the first section"},
      {head + "\tx\n" + tail, "line 4: a case file holds printable ASCII"},
      {head + "x\r\n" + tail, "line 4: a case file holds printable ASCII"},
      {head + "\xFE\n" + tail, "line 4: a case file holds printable ASCII"},
      {head + "\\q\n" + tail, "line 4: unknown escape"},
      {head + "--- section\n" + tail, "line 4: unknown section"},
      {head + tail + "--- file B\n", "line 7: sections stand in the order"},
      {head + "--- console\n" + tail, "line 4: sections stand in the order"},
      {head + "--- status 0\n--- output X\n--- console\n", "line 5: sections stand in the order"},
      {head + tail + "--- stderr\n--- stderr\n", "line 8: sections stand in the order"},
      {head + "--- status\n--- console\n", "line 4: \"--- status\" takes a number"},
      {head + "--- status 0x\n--- console\n", "line 4: \"--- status\" takes a number"},
      {head + "--- dir D\nx\n" + tail, "line 5: no lines belong"},
      {head + "--- status 0\nx\n--- console\n", "line 5: no lines belong"},
      {head + "--- status 0\n--- console x\n", "line 5: this section takes no name"},
      {head + "--- file A\n" + tail, "line 4: this name stands twice"},
      {head + "--- file ../A\n" + tail, "line 4: a name is a relative path"},
      {head + "--- file /A\n" + tail, "line 4: a name is a relative path"},
      {head + "--- file a//b\n" + tail, "line 4: a name is a relative path"},
      {head + "--- file ./b\n" + tail, "line 4: a name is a relative path"},
      {head + "--- file\n" + tail, "line 4: a name is a relative path"},
      {head + "--- file b\\0\n" + tail, "line 4: a name is a relative path"},
      {head + tail + "--- output B\n--- output B\n", "line 8: this name stands twice"},
      {head + tail + "--- output B\n00000001  41\n", "line 8: a hex line begins with its offset"},
      {head + "--- binary B\nx\\r\\n\n" + tail, "line 5: a hex line begins with its offset"},
      {head + "--- binary A\n" + tail, "line 4: this name stands twice"},
      {head + tail + "--- binary B\n", "line 7: sections stand in the order"},
      {head + tail + "--- link B\nA\n", "line 7: sections stand in the order"},
      {head + "--- mode 644 A\n" + tail, "line 4: \"--- mode\" takes four octal"},
      {head + "--- mode 0648 A\n" + tail, "line 4: \"--- mode\" takes four octal"},
      {head + "--- mode 0644\n" + tail, "line 4: \"--- mode\" takes four octal"},
      {head + "--- mode 0644 B\n" + tail, "line 4: a mode is given once"},
      {head + "--- mode 0644 A\n--- mode 0600 A\n" + tail, "line 5: a mode is given once"},
      {head + "--- link L\nA\n--- mode 0644 L\n" + tail, "line 6: a mode is given once"},
      {head + "--- mode 0644 A\nx\n" + tail, "line 5: no lines belong"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    GoldenCase golden;
    std::string error;
    EXPECT_FALSE(ParseCase(c.text, golden, error));
    // Only the beginning of the message is compared, so its wording may go on freely, but the line
    // number and the kind of fault are fixed.
    EXPECT_TRUE(error.starts_with(c.error)) << error;
  }
}

TEST(CaseDiff, ShowsTheChangedLinesWithTheirContext) {
  // Equal texts give an empty string, without even the two header lines, so an empty result means
  // no difference.
  EXPECT_EQ(UnifiedDiff("a\nb\n", "a\nb\n"), "");
  EXPECT_EQ(UnifiedDiff("a\nb\nc\n", "a\nB\nc\n"),
            "--- expected\n+++ actual\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n");
  // An empty side is written as start 1 with length 0.
  EXPECT_EQ(UnifiedDiff("", "x\n"), "--- expected\n+++ actual\n@@ -1,0 +1,1 @@\n+x\n");
  // Changes far apart make two hunks of three lines of context each.
  std::string before, after;
  for (int i = 1; i <= 20; ++i) {
    before += std::to_string(i) + "\n";
    after += (i == 2 || i == 18 ? "x" : std::to_string(i)) + "\n";
  }
  EXPECT_EQ(UnifiedDiff(before, after),
            "--- expected\n+++ actual\n"
            "@@ -1,5 +1,5 @@\n 1\n-2\n+x\n 3\n 4\n 5\n"
            "@@ -15,6 +15,6 @@\n 15\n 16\n 17\n-18\n+x\n 19\n 20\n");
  // Lines taken out and put in.
  EXPECT_EQ(UnifiedDiff("a\nb\nc\nd\n", "a\nc\nd\ne\n"),
            "--- expected\n+++ actual\n@@ -1,4 +1,4 @@\n a\n-b\n c\n d\n+e\n");
}

}  // namespace
}  // namespace mivota::test
