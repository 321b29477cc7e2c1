// A source as the translation workflow reads it: what each line is, which part each mark
// belongs to, what a text means, and where a source the compiler refuses is refused.
#include "tools/workflow/marked_source.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "langdata/record.h"
#include "source/reader.h"
#include "tests/support/case_file.h"
#include "tests/support/run.h"
#include "tools/dump/source_writer.h"

namespace mivota::test {
namespace {

using workflow::LineKind;
using workflow::MarkedSource;
using workflow::MarkKind;
using workflow::ReadMarkedSource;
using workflow::SourceFault;
using workflow::SourceLine;
using workflow::TagText;

// A source read from bytes that it keeps, since its lines view them.
struct Read {
  explicit Read(std::string text) : bytes(std::move(text)) {
    const std::optional<SourceFault> fault = ReadMarkedSource(bytes, source);
    EXPECT_FALSE(fault) << EscapeLine(bytes) << ": " << fault->text;
  }
  Read(const Read&) = delete;
  Read& operator=(const Read&) = delete;

  const std::string bytes;
  MarkedSource source;
};

// Each line alone: what it is, its tag, its kind of mark, and what its value means.
TEST(MarkedSourceLines, EachLineIsWhatItsBytesSay) {
  struct Case {
    std::string line;
    LineKind kind;
    bool obsolete;
    std::string tag;      // TagText, for a line that has one
    char mark;            // the kind of a mark, or 0
    std::string meaning;  // of the value
  };
  const Case cases[] = {
      {"", LineKind::kBlank, false, "", 0, ""},
      {"; a comment", LineKind::kComment, false, "", 0, ""},
      {";= 12: \"Text\"", LineKind::kMark, false, "12:", '=', "Text"},
      {";? 12+ \"yn\"", LineKind::kMark, false, "12+", '?', "YN"},
      {";! YESDEF: \"Y\"", LineKind::kMark, false, "YESDEF:", '!', "Y"},
      {";= brackright: \"]\"", LineKind::kMark, false, "BRACKRIGHT", '=', "]"},
      {";= 012: \"a\"  remark", LineKind::kMark, false, "12:", '=', "a"},
      {";= 12: \"S#61ve %e^G#23\"", LineKind::kMark, false, "12:", '=', "Save %E\x07#"},
      {";= 12: \"a\"b\"", LineKind::kMark, false, "12:", '=', "a\"b"},
      // Not marks: the language, a tag without terminator or of no string, no value, no space.
      {";= LANGID: \"eng\"", LineKind::kComment, false, "", 0, ""},
      {";= 12 \"x\"", LineKind::kComment, false, "", 0, ""},
      {";= 0: \"x\"", LineKind::kComment, false, "", 0, ""},
      {";= 12: x", LineKind::kComment, false, "", 0, ""},
      {";=12: \"x\"", LineKind::kComment, false, "", 0, ""},
      {";- 12: \"x\"", LineKind::kComment, false, "", 0, ""},
      {";= a note", LineKind::kComment, false, "", 0, ""},
      // Obsolete lines of strings, and what is none.
      {";~ 12: \"x\"", LineKind::kText, true, "12:", 0, "x"},
      {";~ 12+ \"x\"", LineKind::kKey, true, "12+", 0, "X"},
      {";~ ;= 12: \"x\"", LineKind::kMark, true, "12:", '=', "x"},
      {";~ 12x  \"x\"  remark", LineKind::kText, true, "12:", 0, "x"},
      {";~ YESDEF: \"x\"", LineKind::kComment, false, "", 0, ""},
      {";~ ;= YESDEF: \"x\"", LineKind::kComment, false, "", 0, ""},
      {";~ hello", LineKind::kComment, false, "", 0, ""},
      {";~12: \"x\"", LineKind::kComment, false, "", 0, ""},
      // Live lines, as the compiler takes them.
      {"LANGID: \"eng\"", LineKind::kKeyword, false, "LANGID:", 0, "ENG"},
      {"stopdef: \"#\"", LineKind::kKeyword, false, "STOPDEF:", 0, "#"},
      {"12: \"a\"  remark", LineKind::kText, false, "12:", 0, "a"},
      {"12x \"%e#41\"", LineKind::kText, false, "12:", 0, "%EA"},
      {"12  \"x\"", LineKind::kText, false, "1:", 0, "x"},
      {"7+ \"a#62\"", LineKind::kKey, false, "7+", 0, "AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EscapeLine(c.line));
    const Read read(c.line + "\r\n");
    const MarkedSource& source = read.source;
    ASSERT_EQ(source.lines.size(), 1u);
    const SourceLine& line = source.lines[0];
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.obsolete, c.obsolete);
    if (!c.tag.empty()) {
      EXPECT_EQ(TagText(line.tag), c.tag);
    }
    if (c.mark != 0) {
      EXPECT_EQ(static_cast<char>(line.mark), c.mark);
    }
    EXPECT_BYTES(line.meaning, c.meaning);
    EXPECT_BYTES(line.bytes, c.line);
    EXPECT_EQ(line.ending, "\r\n");
  }
}

TEST(MarkedSourceLines, AnObsoleteLineThatWouldNotCompileIsNotSound) {
  const Read read(";~ 3: \"100%\"\r\n;~ 4: \"%x\"\r\n;~ 5: \"%s\"\r\n");
  const MarkedSource& source = read.source;
  ASSERT_EQ(source.lines.size(), 3u);
  EXPECT_FALSE(source.lines[0].sound);
  EXPECT_FALSE(source.lines[1].sound);
  EXPECT_TRUE(source.lines[2].sound);
}

// Which part each mark describes: text marks go to their string wherever they stand; key marks
// to the key line directly below their run, or to a key part of their own.
TEST(MarkedSourceParts, KeyMarksBelongToTheKeyLineBelowThem) {
  struct Case {
    std::vector<std::string> lines;
    std::uint16_t number;
    // Each key part of the string: "L" when it has a live line, then the kinds of its marks.
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {{";= 1+ \"A\"", "1+ \"a\""}, 1, {"L="}},
      {{";= 1+ \"A\"", ";! 1+ \"B\"", "1+ \"a\""}, 1, {"L=!"}},
      {{";? 1+ \"A\"", ";? 1+ \"B\""}, 1, {"?", "?"}},
      {{";? 1+ \"A\"", ";? 1+ \"B\"", "1+ \"b\""}, 1, {"?", "L?"}},
      {{";? 1+ \"A\"", ";= 1+ \"B\"", "1+ \"b\""}, 1, {"?", "L="}},
      {{";= 1+ \"A\"", ";= 1+ \"B\"", "1+ \"b\""}, 1, {"=", "L="}},
      {{";= 1+ \"A\"", ";? 1+ \"B\"", "1+ \"b\""}, 1, {"=", "L?"}},
      {{";= 1+ \"A\"", "; a comment", "1+ \"a\""}, 1, {"=", "L"}},
      {{";= 1+ \"A\"", ";= 2+ \"B\"", "2+ \"b\""}, 1, {"="}},
      {{";= 1+ \"A\"", ";= 2+ \"B\"", "2+ \"b\""}, 2, {"L="}},
      {{";= 1+ \"A\"", ";= 1: \"T\"", "1+ \"a\"", "1: \"t\""}, 1, {"L="}},
      {{"1+ \"a\"", "1+ \"b\"", ";? 1+ \"C\""}, 1, {"L", "L", "?"}},
      {{";= 1+ \"A\"", "2: \"x\"", "1+ \"a\""}, 1, {"=", "L"}},
  };
  for (const Case& c : cases) {
    std::string bytes;
    for (const std::string& line : c.lines) bytes += line + "\r\n";
    SCOPED_TRACE(EscapeText(bytes));
    const Read read(bytes);
    const MarkedSource& source = read.source;
    const workflow::SourceString* string = source.Find(c.number);
    ASSERT_NE(string, nullptr);
    std::vector<std::string> keys;
    for (const workflow::Part& key : string->keys) {
      std::string shape = key.lines.empty() ? "" : "L";
      for (const std::size_t m : key.marks) shape += static_cast<char>(source.lines[m].mark);
      keys.push_back(shape);
    }
    EXPECT_EQ(keys, c.keys);
  }
}

TEST(MarkedSourceParts, AStringHoldsItsLinesMarksObsoleteLinesAndComments) {
  const Read read(
      "LANGID: \"deu\"\r\n"    // 0
      ";= 5: \"Five\"\r\n"     // 1: a text mark away from its lines
      "; about five\r\n"       // 2
      "; more\r\n"             // 3
      ";? 5+ \"F\"\r\n"        // 4
      "5: \"F\x81nf\"\r\n"     // 5
      "5: \" und\"\r\n"        // 6
      ";~ 5+ \"x\"\r\n"        // 7
      ";~ ;= 6: \"Six\"\r\n"   // 8
      ";~ 6: \"Sechs\"\r\n");  // 9
  const MarkedSource& source = read.source;
  const workflow::SourceString* five = source.Find(5);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->text.lines, (std::vector<std::size_t>{5, 6}));
  EXPECT_EQ(five->text.marks, (std::vector<std::size_t>{1}));
  ASSERT_EQ(five->keys.size(), 1u);
  EXPECT_TRUE(five->keys[0].lines.empty());
  EXPECT_EQ(five->keys[0].marks, (std::vector<std::size_t>{4}));
  EXPECT_EQ(five->obsolete, (std::vector<std::size_t>{7}));
  EXPECT_EQ(five->first, 1u);
  EXPECT_EQ(five->last, 6u);
  EXPECT_TRUE(five->comments.empty());  // line 0 is no comment
  EXPECT_BYTES(source.Meaning(five->text), "F\x81nf und");
  EXPECT_EQ(source.Values(five->text), (std::vector<std::string_view>{"F\x81nf", " und"}));
  ASSERT_TRUE(source.FindMark(five->text, MarkKind::kMemory).has_value());
  EXPECT_EQ(source.FindMark(five->text, MarkKind::kMemory)->number, 2u);
  EXPECT_FALSE(source.FindMark(five->text, MarkKind::kReview).has_value());

  const workflow::SourceString* six = source.Find(6);
  ASSERT_NE(six, nullptr);
  EXPECT_FALSE(six->live());
  EXPECT_EQ(six->obsolete, (std::vector<std::size_t>{8, 9}));
  EXPECT_EQ(source.Find(7), nullptr);

  const Read commented("; one\r\n\r\n; two\r\n; three\r\n;= 1: \"x\"\r\n1: \"y\"\r\n");
  EXPECT_EQ(commented.source.Find(1)->comments, (std::vector<std::size_t>{2, 3}));
}

TEST(MarkedSourceParts, AKeywordMeansWhatItsLastLineSets) {
  const Read read(
      "PROGNAME: \"edit-long\"\r\n;= PROGNAME: \"x\"\r\nPROGNAME: \"ed\"\r\nLANGID: \"\"\r\n");
  const MarkedSource& source = read.source;
  const workflow::Part& prog = source.KeywordPart(Keyword::kProgName);
  EXPECT_EQ(prog.lines, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(prog.marks, (std::vector<std::size_t>{1}));
  EXPECT_EQ(source.Meaning(prog), "ED");  // as the compiler stores it
  EXPECT_TRUE(source.has_langid);
  EXPECT_EQ(source.header.ProgName.view(), "ED");
  EXPECT_FALSE(Read("PROGNAME: \"ed\"\r\n").source.has_langid);
}

// Every byte of a source comes back from its lines and their ends, also where the compiler's
// scanner cuts lines at 255 bytes, at a lone CR, or stops at 0x1A.
TEST(MarkedSourceLines, TheLinesAndTheirEndsAreTheWholeSource) {
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const int lines = pick(12);
    for (int i = 0; i < lines; ++i) {
      // Comments (an LF in one is an ordinary byte of it) and blank lines.
      const bool blank = pick(4) == 0;
      if (!blank) {
        bytes += ';';
        const int size = pick(5) == 0 ? 250 + pick(300) : pick(40);
        for (int k = 0; k < size; ++k) {
          char c = static_cast<char>(1 + pick(255));
          if (c == '\r' || c == 0x1A) c = 'x';
          bytes += c;
        }
      }
      const int end = pick(6);
      bytes += end == 0 ? "\r" : end == 1 && !blank ? "\n" : "\r\n";
    }
    if (pick(3) == 0) bytes += "\x1A" + std::string(pick(3) == 0 ? "\r\nafter" : "");
    const Read read(bytes);
    const MarkedSource& source = read.source;
    std::string joined;
    for (const SourceLine& line : source.lines) {
      joined += line.bytes;
      joined += line.ending;
    }
    joined += source.tail;
    EXPECT_BYTES(joined, bytes);
  }
}

// A mark's text in canonical form means exactly the bytes it was made from, and the compiler
// reads those bytes from it as a text line.
TEST(MarkedSourceMeaning, TheCanonicalFormMeansItsBytes) {
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const int size = static_cast<int>(random() % 60);
    for (int k = 0; k < size; ++k) {
      const unsigned pool = random() % 4;
      // Weighted towards the bytes the encoding treats apart.
      const char special[] = "%#^eElLrRnNsSyY\t\r\n\x1A\x7F";
      bytes += pool == 0 ? special[random() % (sizeof special - 1)]
                         : static_cast<char>(1 + random() % 255);
    }
    const std::string canonical = dump::EncodeText(bytes);
    SCOPED_TRACE(EscapeLine(bytes));
    EXPECT_BYTES(workflow::TextMeaning(canonical), bytes);
    EXPECT_EQ(canonical.find_first_of(std::string("\r\n\x1A", 3)), std::string::npos);

    LanguageRecord record;
    Str255 line("1: \"" + canonical + "\"");
    ASSERT_FALSE(HandleSourceLine(line, 1, record));
    EXPECT_BYTES(record.slots[1]->Text.view(), bytes.substr(0, 255));
  }
}

TEST(MarkedSourceMeaning, TwoSpellingsOfOneTextMeanTheSame) {
  const std::pair<std::string, std::string> same[] = {
      {"#41", "A"},       {"%e", "%E"},     {"^G", "^g"},    {"^G", "#07"},
      {"#25s", "%s"},     {"a^@b", "ab"},   {"x#00y", "xy"}, {"^", "#5E"},
      {"#0D#0A", "^M^J"}, {"%l%r", "%L%R"}, {"#4", "#04"},
  };
  for (const auto& [a, b] : same) {
    SCOPED_TRACE(a + " and " + b);
    EXPECT_BYTES(workflow::TextMeaning(a), workflow::TextMeaning(b));
  }
  // Spellings the placeholder check keeps apart.
  EXPECT_NE(workflow::TextMeaning("%n"), workflow::TextMeaning("%N"));
  EXPECT_NE(workflow::TextMeaning("%s"), workflow::TextMeaning("%S"));
  // A key text is upper-cased after its escapes.
  EXPECT_EQ(workflow::KeyMeaning("#61b\x84"), "AB\x8E");
  // A keyword value has no escapes and means what the compiler stores of it; a 0x00 in it cannot
  // be marked and does not count.
  struct Case {
    std::string tag, value, meaning;
  };
  const Case keywords[] = {
      {"ENTER:", std::string("#4\0x", 4), "#4x"},
      {"ENTER:", "Enter, please", "Enter, ple"},
      {"PROGNAME:", "edit.exe", "EDIT.EXE"},
      {"PROGNAME:", "my-editor", "MY-EDITO"},
      {"YESDEF:", "Yes", "Y"},
      {"BRACKRIGHT", "", "\""},
      {"NODEF:", std::string("\0n", 2), ""},
      {"LANGID:", "deu", "DEU"},
  };
  for (const Case& k : keywords) {
    SCOPED_TRACE(k.tag + " " + EscapeLine(k.value));
    EXPECT_BYTES(workflow::KeywordMeaning(*LookupKeyword(k.tag), k.value), k.meaning);
  }
}

TEST(MarkedSourceMeaning, AMarkLineWritesTheCanonicalForm) {
  EXPECT_EQ(workflow::MarkLine(MarkKind::kMemory, {workflow::Tag::Kind::kText, 12}, "100% \x07^#"),
            ";= 12: \"100#25 ^G^\x9E#23\"");
  EXPECT_EQ(workflow::MarkLine(MarkKind::kUntranslated, {workflow::Tag::Kind::kKey, 3}, "YN"),
            ";? 3+ \"YN\"");
  EXPECT_EQ(workflow::MarkLine(MarkKind::kReview,
                               {workflow::Tag::Kind::kKeyword, 0, Keyword::kBrackRight}, "]"),
            ";! BRACKRIGHT \"]\"");
  EXPECT_EQ(workflow::MarkLine(MarkKind::kMemory, {workflow::Tag::Kind::kText, 1}, "ends in ^"),
            ";= 1: \"ends in ^\"");
}

// A source the compiler refuses is refused at the line the compiler names and at the byte of it
// that is wrong.
TEST(MarkedSourceFaults, ARefusedSourceNamesItsLineAndColumn) {
  struct Case {
    std::string source;
    std::size_t line, column;
    std::string code;
  };
  const Case cases[] = {
      {"1: \"x", 1, 6, "missing-quote"},
      {"1: x\"", 1, 4, "missing-quote"},
      {"1:", 1, 3, "missing-quote"},
      {" 1: \"x\"", 1, 2, "missing-quote"},
      {"; ok\r\n\r\n1:  \"" + std::string(300, 'a') + "\"", 3, 256, "missing-quote"},
      {"A1: \"x\"", 1, 1, "unrecognised-tag"},
      {"LANGID \"x\"", 1, 1, "unrecognised-tag"},
      {"0: \"x\"", 1, 1, "illegal-string-tag"},
      {"501: \"x\"", 1, 1, "illegal-string-tag"},
      {"1: \"a%\"", 1, 6, "missing-argument"},
      {"7: \"Datei %x\"", 1, 11, "unknown-placeholder"},
      {"7+ \"%%\"", 1, 5, "unknown-placeholder"},
      {"1: \"x\"\r2: \"%q\"", 2, 5, "unknown-placeholder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EscapeLine(c.source));
    MarkedSource source;
    const std::optional<SourceFault> fault = ReadMarkedSource(c.source, source);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->line, c.line);
    EXPECT_EQ(fault->column, c.column);
    EXPECT_EQ(fault->code, c.code);
  }
}

}  // namespace
}  // namespace mivota::test
