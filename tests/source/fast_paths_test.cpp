// The fast paths of the reader against the general routines they shortcut: random sources,
// delivered in random pieces, must give the same failure and the same language file whether they
// are read by ReadSource or line by line through LineScanner::Next and HandleSourceLine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "langdata/language_file.h"
#include "langdata/record.h"
#include "source/escapes.h"
#include "source/fast_paths.h"
#include "source/line_scanner.h"
#include "source/placeholders.h"
#include "source/reader.h"
#include "textutil/textutil.h"

namespace mivota {
namespace {

// Where the reads of the bytes after a view go, so that they are not left out.
volatile unsigned slack_sink = 0;

// ---- Plain models -----------------------------------------------------------------------------

// The lines of `bytes` (their first 255 bytes): CR ends a line and takes one LF after it, 0x1A
// or the end of the bytes ends the source.
std::vector<std::string> PlainLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != '\x1A') {
    std::string line;
    while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\x1A') {
      if (line.size() < 255) line += bytes[i];
      ++i;
    }
    if (i < bytes.size() && bytes[i] == '\r') {
      ++i;
      if (i < bytes.size() && bytes[i] == '\n') ++i;
    }
    lines.push_back(line);
  }
  return lines;
}

// Whether an escape of `text` takes a "%" as one of the bytes after its mark.
bool EscapeTakesPercent(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t taken = text[i] == '^'   ? std::min<std::size_t>(1, text.size() - i - 1)
                              : text[i] == '#' ? std::min<std::size_t>(2, text.size() - i - 1)
                                               : 0;
    if (text.substr(i + 1, taken).find('%') != std::string_view::npos) return true;
    i += 1 + taken;
  }
  return false;
}

// The language file of `record`, one byte after another.
std::string PlainLanguageFile(const LanguageRecord& record) {
  const auto header = HeaderImage(record.header);
  std::string index(header.begin(), header.end());
  std::string texts;
  for (const auto& slot : record.slots) {
    if (slot == nullptr) continue;
    if (texts.size() > kMaxOffset) return "too large";
    const std::size_t offset = texts.size();
    const unsigned id = slot->Id;
    const std::size_t length = slot->Text.size();
    for (const std::size_t value :
         {std::size_t{id & 0xFFu}, std::size_t{id >> 8}, offset & 0xFF, offset >> 8, length}) {
      index += static_cast<char>(value);
    }
    texts += slot->Text.view();
  }
  return index + texts;
}

// ---- Random sources ---------------------------------------------------------------------------

// Hands out its bytes in pieces of random size, so that lines and marks straddle the blocks.
class PiecewiseSource final : public ByteSource {
 public:
  PiecewiseSource(std::string_view bytes, std::uint32_t seed) : bytes_(bytes), rng_(seed) {}
  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    std::size_t n = std::min<std::size_t>({size, bytes_.size(), 1 + rng_() % 300});
    std::copy_n(bytes_.data(), n, buffer);
    bytes_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view bytes_;
  std::mt19937 rng_;
};

// A text of random pieces; a `sound` one has no placeholder fault of its own (two pieces may
// still make one, "^" and "%s" an escape that takes a "%").
std::string RandomValue(std::mt19937& rng, bool sound = false) {
  static constexpr std::string_view kPieces[] = {
      "a",    "Text", " ",   "%s",  "%e",
      "%l",   "%r",   "%n",  "%Y",  "%x",
      "%",    "^",    "^G",  "^[",  "^@",
      "#",    "#4",   "#41", "#E1", "#e1",
      "#fF",  "#zz",  "#00", "\"",  std::string_view("\0", 1),
      "\x84", "\xE1", "\n",  "yn",  "+",
      ":"};
  std::string value;
  const int pieces = static_cast<int>(rng() % 12);
  // Now and then a long run between two pieces, so that texts fill their 255 bytes with pieces
  // still to come.
  const int run_at = rng() % 6 == 0 ? static_cast<int>(rng() % (pieces + 1)) : -1;
  for (int i = 0; i <= pieces; ++i) {
    if (i == run_at) value += std::string(20 + rng() % 160, 'w');
    if (i == pieces) break;
    const std::string_view piece = kPieces[rng() % std::size(kPieces)];
    if (!sound || (piece.back() != '%' && piece != "%x")) value += piece;
  }
  return value;
}

// A line of any kind, or with `piling` a sound string line of one of the numbers 1 to 3, so that
// their entries fill up.
std::string RandomLine(std::mt19937& rng, bool piling) {
  // The keywords as any case writes them, and tags that come close: cut to ten bytes or not,
  // with a byte beyond ASCII, without a space after them.
  static constexpr std::string_view kKeywords[] = {
      "LANGID:",  "progname:", "BrackRight", "BRACKLEFT:", "YESDEF:", "nodef:", "STOPDEF:",
      "YESNORM:", "NONORM:",   "STOPNORM:",  "Enter:",     "ENTERX:", "Lang"};
  static constexpr std::string_view kNearKeywords[] = {"BRACKRIGHTS",
                                                       "brackrightAndMore",
                                                       "BRACKLEFT:X",
                                                       "BRACKRIGHT\x84",
                                                       "LANGID\x84:",
                                                       "PROGNAME",
                                                       "ENTER:\t",
                                                       "LANG ID:",
                                                       "\x8E\x99\x44\x45\x46:",
                                                       "",
                                                       std::string_view("LANGID:\0", 8),
                                                       std::string_view("NO\0DEF:", 7)};
  if (piling) {
    return std::to_string(1 + rng() % 3) + (rng() % 4 == 0 ? "+" : ":") + " \"" +
           RandomValue(rng, true) + RandomValue(rng, true) + "\"";
  }
  switch (rng() % 21) {
    case 0:
      return "; " + RandomValue(rng);
    case 1:
      return "";
    case 20:
      return "; " + std::string(250 + rng() % 400, 'c');  // a comment beyond 255 bytes
    case 2:
      return std::string(kKeywords[rng() % std::size(kKeywords)]) + " \"" + RandomValue(rng) + "\"";
    case 6: {
      // A keyword line in any shape: no space or several after the tag, a quote missing, a
      // remark.
      std::string line(rng() % 2 == 0 ? kKeywords[rng() % std::size(kKeywords)]
                                      : kNearKeywords[rng() % std::size(kNearKeywords)]);
      line += std::string(rng() % 4, ' ');
      if (rng() % 6 != 0) line += '"';
      line += RandomValue(rng);
      if (rng() % 6 != 0) line += '"';
      if (rng() % 4 == 0) line += " remark \"" + RandomValue(rng);
      return line;
    }
    case 3:
      return std::string(200 + rng() % 200, 'x');  // beyond 255 bytes, maybe
    case 4:
      return std::to_string(rng() % 3) + "x \"" + RandomValue(rng) + "\" remark";
    case 5:
      return RandomValue(rng);  // anything at all
    default: {
      // Mostly the common form; now and then a number or terminator that takes the long way.
      static constexpr std::string_view kNumbers[] = {"65537",      "66036", "65536", "000000001",
                                                      "0000000001", "007",   ""};
      static constexpr std::string_view kTerminators[] = {"x", "\t", "\"", "++", "", "1"};
      // A few numbers often, so that lines pile up in one entry until it is full.
      std::string line = rng() % 10 == 0  ? std::string(kNumbers[rng() % std::size(kNumbers)])
                         : rng() % 3 == 0 ? std::to_string(rng() % 4)
                                          : std::to_string(rng() % 505);
      line += rng() % 10 == 0  ? kTerminators[rng() % std::size(kTerminators)]
              : rng() % 3 == 0 ? "+"
                               : ":";
      line += std::string(rng() % 3, ' ');
      const std::string fill = rng() % 4 == 0 ? std::string(100 + rng() % 150, 'f') : "";
      line += "\"" + fill + RandomValue(rng) + (rng() % 8 == 0 ? "" : "\"");
      if (rng() % 5 == 0) line += " remark \"quoted\" tail";
      if (rng() % 6 == 0) line += " a long remark " + std::string(40 + rng() % 200, 'r');
      return line;
    }
  }
}

// A line of a source whose texts are full: mostly sound text lines of the numbers 1 to 3, which
// take nothing more but are checked and counted, among comments (some beyond 255 bytes) and blank
// lines; now and then a line of any kind, whose fault may stop the reading late.
std::string SaturatingLine(std::mt19937& rng) {
  switch (rng() % 12) {
    case 0:
      return "; " + std::string(rng() % 300, 'c');
    case 1:
      return "";
    case 2:
      return RandomLine(rng, false);
    default:
      return std::to_string(1 + rng() % 3) + ": \"" + std::string(rng() % 120, 's') +
             RandomValue(rng, rng() % 8 != 0) + "\"";
  }
}

std::string RandomSource(std::mt19937& rng) {
  std::string source;
  const int lines = static_cast<int>(rng() % 60);
  // One source in three piles sound lines into a few entries before its last lines; one in six
  // fills its entries and goes on with many lines of full texts.
  const bool piling = rng() % 3 == 0;
  const bool saturating = !piling && rng() % 2 == 0;
  for (int i = 0; i < lines * (saturating ? 6 : 1); ++i) {
    source += saturating ? SaturatingLine(rng) : RandomLine(rng, piling && i + 3 < lines);
    switch (rng() % 16) {
      case 0:
        source += "\r";
        break;
      case 1:
        source += "\n\r";
        break;
      case 2:
        if (rng() % 4 == 0) source += "\x1A tail";
        [[fallthrough]];
      default:
        source += "\r\n";
    }
  }
  return source;
}

// What a compile of the record gives: the failure, if any, and the language file of the record
// as the reading left it (a tool that checks a source goes on after a failed line).
std::string Outcome(const std::optional<Failure>& failure, const LanguageRecord& record,
                    bool plain) {
  std::string text;
  if (failure) {
    text = "failure " + std::to_string(static_cast<int>(failure->message)) + " line " +
           std::to_string(failure->line_no);
    if (failure->caret) {
      text += " caret " + std::to_string(failure->caret->position) + " " +
              std::string(failure->caret->text.view());
    }
    text += "\n";
  }
  if (plain) return text + PlainLanguageFile(record);
  std::vector<std::uint8_t> image;
  if (auto too_large = BuildLanguageFile(record, image)) return text + "too large";
  return text + std::string(image.begin(), image.end());
}

// The general path: every line from LineScanner::Next through HandleSourceLine.
std::optional<Failure> ReadLineByLine(ByteSource& source, LanguageRecord& record) {
  LineScanner scanner(source);
  Str255 line;
  for (;;) {
    switch (scanner.Next(line)) {
      case LineScanner::Result::kEnd:
        return std::nullopt;
      case LineScanner::Result::kReadError:
        return Failure{Message::kErrorReading};
      case LineScanner::Result::kLine:
        if (auto failure = HandleSourceLine(line, scanner.line_no(), record)) return failure;
        break;
    }
  }
}

// What a compile of `bytes` gives, read by ReadSource or by the general path.
std::string FastOutcome(ByteSource& bytes) {
  LanguageRecord record;
  const std::optional<Failure> failure = ReadSource(bytes, record);
  std::string outcome = Outcome(failure, record, false);
  FreeStringTable(record);
  return outcome;
}

std::string GeneralOutcome(std::string_view source) {
  LanguageRecord record;
  MemorySource bytes(source);
  const std::optional<Failure> failure = ReadLineByLine(bytes, record);
  std::string outcome = Outcome(failure, record, false);
  FreeStringTable(record);
  return outcome;
}

TEST(FastPaths, ReadSourceMatchesTheGeneralPath) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 3000; ++round) {
    const std::string source = RandomSource(rng);
    const std::string general = GeneralOutcome(source);
    // In small pieces, so that lines cross the edges of short blocks, and whole.
    PiecewiseSource pieces(source, static_cast<std::uint32_t>(round));
    ASSERT_EQ(FastOutcome(pieces), general) << "round " << round << ", source:\n" << source;
    MemorySource whole(source);
    ASSERT_EQ(FastOutcome(whole), general) << "round " << round << ", source:\n" << source;
  }
}

// Sources of several full blocks, whose lines cross the edges of the blocks the scanner reads:
// lines without a fault (comments, some beyond 255 bytes, blank lines and sound string lines
// that fill their texts) up to the last few, which may have one.
TEST(FastPaths, ReadSourceMatchesTheGeneralPathOverManyBlocks) {
  std::mt19937 rng(99);
  for (int round = 0; round < 12; ++round) {
    std::string source;
    for (int tail = 30; tail > 0;) {
      if (source.size() < 200000) {
        std::string value;
        do value = RandomValue(rng, true);
        while (value.size() > 200);  // the closing quote within the line's 255 bytes
        const int number = 1 + static_cast<int>(rng() % (rng() % 2 == 0 ? 3 : 500));
        source += rng() % 3 == 0 ? "; " + std::string(rng() % 400, 'c')
                                 : std::to_string(number) + (rng() % 4 == 0 ? "+" : ":") +
                                       std::string(1 + rng() % 2, ' ') + "\"" + value + "\"";
      } else {
        source += round % 2 == 0 ? SaturatingLine(rng) : RandomLine(rng, false);
        --tail;
      }
      source += rng() % 50 == 0 ? "\r" : "\r\n";
    }
    source.resize(source.size() - rng() % 2);  // now and then no line end at the end
    MemorySource whole(source);
    ASSERT_EQ(FastOutcome(whole), GeneralOutcome(source)) << "round " << round;
  }
}

TEST(FastPaths, ScannerMatchesThePlainReadingAcrossBlocks) {
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string source;
    const int pieces = static_cast<int>(rng() % 40);
    for (int i = 0; i < pieces; ++i) {
      static constexpr std::string_view kBytes[] = {"\r", "\n", "\r\n", "\x1A", "ab", "x"};
      source += kBytes[rng() % std::size(kBytes)];
      if (rng() % 10 == 0) source += std::string(rng() % 600, 'y');
    }
    PiecewiseSource bytes(source, static_cast<std::uint32_t>(round));
    LineScanner scanner(bytes);
    std::vector<std::string> lines;
    Str255 line;
    while (scanner.Next(line) == LineScanner::Result::kLine) lines.emplace_back(line.view());
    EXPECT_EQ(lines, PlainLines(source)) << "round " << round;

    // The views give the same lines, ends and lengths as the copies, wherever the blocks end.
    PiecewiseSource copied_bytes(source, static_cast<std::uint32_t>(round));
    PiecewiseSource viewed_bytes(source, static_cast<std::uint32_t>(round));
    LineScanner copied(copied_bytes), viewed(viewed_bytes);
    for (;;) {
      std::string_view view;
      const LineScanner::Result result = copied.Next(line);
      ASSERT_EQ(viewed.NextView(view), result) << "round " << round;
      if (result != LineScanner::Result::kLine) break;
      EXPECT_EQ(view, line.view()) << "round " << round;
      // The bytes after the view may be read (where a sanitizer watches the reads).
      unsigned sum = 0;
      for (std::size_t k = 0; k < LineScanner::kViewSlack; ++k) {
        sum += static_cast<unsigned char>(view.data()[view.size() + k]);
      }
      slack_sink = sum;
      EXPECT_EQ(viewed.ending(), copied.ending()) << "round " << round;
      EXPECT_EQ(viewed.physical_length(), copied.physical_length()) << "round " << round;
      EXPECT_EQ(viewed.physical_line(), copied.physical_line()) << "round " << round;
    }
  }
}

// The one pass appends what the placeholder check and the escape expansion give, or declines and
// leaves the text as it was for them: only after a fault, or for an escape that takes a "%".
TEST(FastPaths, OnePassMatchesTheCheckAndTheExpansion) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20000; ++round) {
    // A text between the quotes of a line, which holds no more than 255 bytes.
    const std::string value = (RandomValue(rng) + RandomValue(rng)).substr(0, 255);
    Str255 checked(value);
    const std::optional<Failure> fault = CheckPlaceholders(checked, 1);

    // Texts already full or nearly so, one in three.
    const Str255 before(round % 3 == 0 ? std::string(230 + rng() % 26, 'p') : RandomValue(rng));
    Str255 two_steps = before;
    if (!fault) ExpandEscapes(checked.view(), two_steps);
    Str255 one_pass = before;
    if (ExpandSoundText(value, one_pass)) {
      EXPECT_FALSE(fault) << value;
      EXPECT_EQ(one_pass.view(), two_steps.view()) << value;
    } else {
      EXPECT_EQ(one_pass.view(), before.view()) << value;
      EXPECT_TRUE(fault || EscapeTakesPercent(value)) << value;
    }

    // Appending the expansion is appending the expanded text.
    Str255 appended = before;
    ExpandEscapes(value, appended);
    Str255 joined = before;
    joined.Append(ExpandEscapes(value).view());
    EXPECT_EQ(appended.view(), joined.view()) << value;
  }
}

TEST(FastPaths, LeadingDigitsMatchStrToWord) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int size = static_cast<int>(rng() % (round % 2 ? 5 : 12));
    for (int i = 0; i < size; ++i) text += "0123456789:+ x"[rng() % (round % 3 ? 10 : 14)];
    const std::size_t limit = 1 + rng() % 9;
    const Digits digits = LeadingDigits(text, limit);
    const std::size_t expected = std::min(text.find_first_not_of("0123456789"), text.size());
    EXPECT_EQ(digits.count, std::min(expected, limit)) << text;
    EXPECT_EQ(digits.word, StrToWord(std::string_view(text).substr(0, digits.count))) << text;
    // The same from eight bytes at once, with anything behind the text.
    std::string padded = text;
    for (int i = 0; i < 8; ++i) padded += "0123456789:+ \x80\xFF"[rng() % 15];
    const Digits at_once =
        LeadingDigitsPadded(std::string_view(padded).substr(0, text.size()), limit);
    EXPECT_EQ(at_once.count, digits.count) << text;
    EXPECT_EQ(at_once.word, digits.word) << text;
  }
  for (const std::string_view text : {"0", "500", "65535", "65536", "66036", "999999999"}) {
    EXPECT_EQ(LeadingDigits(text, 9).count, text.size()) << text;
    EXPECT_EQ(LeadingDigits(text, 9).word, StrToWord(text)) << text;
  }
}

TEST(FastPaths, TheImageMatchesThePlainLayoutForTextsOfEveryLength) {
  std::mt19937 rng(3);
  for (int round = 0; round < 20; ++round) {
    LanguageRecord record;
    // Every length from 0 to 255 once, in random slots, of random bytes.
    std::vector<int> numbers(kMaxStringNumber);
    for (int i = 0; i < kMaxStringNumber; ++i) numbers[static_cast<std::size_t>(i)] = i + 1;
    std::shuffle(numbers.begin(), numbers.end(), rng);
    for (std::size_t length = 0; length <= 255; ++length) {
      StringEntry& entry = NewStringEntry(record, numbers[length]);
      entry.Id = static_cast<std::uint16_t>(rng());
      std::string text(length, '\0');
      for (char& c : text) c = static_cast<char>(rng());
      entry.Text.Assign(text);
    }
    EXPECT_EQ(IndexEntryCount(record), 256u);
    EXPECT_EQ(Outcome(std::nullopt, record, false), Outcome(std::nullopt, record, true))
        << "round " << round;
    FreeStringTable(record);
    EXPECT_EQ(IndexEntryCount(record), 0u);
  }
}

TEST(FastPaths, AnEntryUsedAgainStartsEmpty) {
  LanguageRecord record;
  for (int number = 1; number <= kMaxStringNumber; ++number) {
    StringEntry& entry = NewStringEntry(record, number);
    entry.Id = static_cast<std::uint16_t>(number);
    entry.Text.Assign(std::string(255, 'x'));
  }
  FreeStringTable(record);
  for (const auto& slot : record.slots) EXPECT_EQ(slot, nullptr);
  ClearStringTable(record);
  for (int number = 1; number <= kMaxStringNumber; ++number) {
    const StringEntry& entry = NewStringEntry(record, number);
    EXPECT_EQ(entry.Id, 0);
    EXPECT_EQ(entry.Text.size(), 0u) << number;
  }
  FreeStringTable(record);
}

}  // namespace
}  // namespace mivota
