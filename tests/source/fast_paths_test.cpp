// The fast paths of the reader against plain, byte-at-a-time readings of the same rules: random
// sources, delivered in random pieces, must give the same failure or the same language file.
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
#include "source/keywords.h"
#include "source/line_scanner.h"
#include "source/placeholders.h"
#include "source/reader.h"
#include "textutil/textutil.h"

namespace mivota {
namespace {

// ---- The plain readings -------------------------------------------------------------------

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

Str255 PlainGetWord(Str255& text, std::string_view delimiters) {
  delimiters = delimiters.substr(0, 40);
  std::size_t end = 0;
  for (; end < text.size(); ++end) {
    unsigned char c = static_cast<unsigned char>(text[end]);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 0x20);
    if (delimiters.find(static_cast<char>(c)) != std::string_view::npos) break;
  }
  Str255 word(text.view().substr(0, end));
  text.RemovePrefix(end < text.size() ? end + 1 : end);
  return word;
}

Str255 PlainExpandEscapes(std::string_view text) {
  Str255 result;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char produced;
    const char c = text[i];
    if (c == '^' && i + 1 < text.size()) {
      produced =
          static_cast<unsigned char>(UpCaseChar(static_cast<unsigned char>(text[i + 1])) - 0x40);
      i += 2;
    } else if (c == '#') {
      const std::size_t taken = std::min<std::size_t>(2, text.size() - i - 1);
      std::string number = "$" + std::string(text.substr(i + 1, taken));
      produced = static_cast<unsigned char>(StrToInt(number));
      i += 1 + taken;
    } else {
      produced = static_cast<unsigned char>(c);
      ++i;
    }
    if (produced != 0) result.PushBack(static_cast<char>(produced));
  }
  return result;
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

std::optional<Failure> PlainCheckPlaceholders(Str255& text, std::uint16_t line_no) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 == text.size()) {
      return Failure(Message::kMissingArgument, line_no, CaretReport{text, i + 1});
    }
    const unsigned char c = static_cast<unsigned char>(text[i + 1]);
    const unsigned char upper = UpCaseChar(c);
    if (std::string_view("ELNRSY").find(static_cast<char>(upper)) == std::string_view::npos) {
      return Failure(Message::kUnknownIdentifier, line_no, CaretReport{text, i + 1});
    }
    if (c == 'e' || c == 'l' || c == 'r') text[i + 1] = static_cast<char>(c - 0x20);
    ++i;
  }
  return std::nullopt;
}

std::optional<Failure> PlainStringLine(std::string_view tag, Str255& text, std::uint16_t line_no,
                                       LanguageRecord& record) {
  if (tag.empty() || tag.front() < '0' || tag.front() > '9') {
    return Failure(Message::kUnrecognisedInfo, line_no);
  }
  while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
  const bool key_line = tag.back() == '+';
  tag.remove_suffix(1);
  const auto number = static_cast<std::uint16_t>(ParseNumber(tag.substr(0, 15)).value_or(0));
  if (number == 0 || number > kMaxStringNumber) return Failure(Message::kIllegalStringTag, line_no);
  auto& slot = record.slots[number];
  StringEntry& entry = slot ? *slot : NewStringEntry(record, number);
  if (auto fault = PlainCheckPlaceholders(text, line_no)) return fault;
  Str255 expanded = PlainExpandEscapes(text.view());
  if (key_line) {
    UpStrInPlace(expanded.data(), expanded.size());
    expanded.PushBack('\0');
    expanded.Append(entry.Text.view());
    entry.Text.Assign(expanded.view());
  } else {
    entry.Id = number;
    entry.Text.Append(expanded.view());
    SetHeaderCount(record.header, static_cast<std::uint16_t>(HeaderCount(record.header) + 1));
  }
  return std::nullopt;
}

std::optional<Failure> PlainSourceLine(Str255& line, std::uint16_t line_no,
                                       LanguageRecord& record) {
  if (line.empty() || line[0] == ';') return std::nullopt;
  const Str255 word = PlainGetWord(line, " ");
  CountedString<10> tag(word.view());
  UpStrInPlace(tag.data(), tag.size());
  TrimLeadingSpaces(line);
  const std::size_t last_quote = line.view().rfind('"');
  line.Truncate(last_quote == std::string_view::npos ? 0 : last_quote + 1);
  if (line.size() < 2 || line[0] != '"') return Failure(Message::kMissingQuote, line_no);
  line.Truncate(line.size() - 1);
  line.RemovePrefix(1);
  int keyword = kNoKeyword;
  for (std::size_t i = 0; i < KeywordTable.size(); ++i) {
    if (KeywordTable[i] == tag.view()) keyword = static_cast<int>(i);
  }
  if (keyword != kNoKeyword) {
    AssignKeyword(record.header, keyword, line.view());
    return std::nullopt;
  }
  return PlainStringLine(tag.view(), line, line_no, record);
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

// ---- Random sources -----------------------------------------------------------------------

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

std::string RandomValue(std::mt19937& rng) {
  static constexpr std::string_view kPieces[] = {"a",
                                                 "Text",
                                                 " ",
                                                 "%s",
                                                 "%e",
                                                 "%l",
                                                 "%r",
                                                 "%n",
                                                 "%Y",
                                                 "%x",
                                                 "%",
                                                 "^",
                                                 "^G",
                                                 "^[",
                                                 "^@",
                                                 "#",
                                                 "#4",
                                                 "#41",
                                                 "#E1",
                                                 "#zz",
                                                 "#00",
                                                 "\"",
                                                 std::string_view("\0", 1),
                                                 "\x84",
                                                 "\xE1",
                                                 "\n",
                                                 "yn",
                                                 "+",
                                                 ":"};
  std::string value;
  const int pieces = static_cast<int>(rng() % 12);
  for (int i = 0; i < pieces; ++i) value += kPieces[rng() % std::size(kPieces)];
  return value;
}

std::string RandomLine(std::mt19937& rng) {
  static constexpr std::string_view kKeywords[] = {
      "LANGID:",  "progname:", "BrackRight", "BRACKLEFT:", "YESDEF:", "nodef:", "STOPDEF:",
      "YESNORM:", "NONORM:",   "STOPNORM:",  "Enter:",     "ENTERX:", "Lang"};
  switch (rng() % 20) {
    case 0:
      return "; " + RandomValue(rng);
    case 1:
      return "";
    case 2:
      return std::string(kKeywords[rng() % std::size(kKeywords)]) + " \"" + RandomValue(rng) + "\"";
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
      std::string line = rng() % 10 == 0 ? std::string(kNumbers[rng() % std::size(kNumbers)])
                                         : std::to_string(rng() % 505);
      line += rng() % 10 == 0  ? kTerminators[rng() % std::size(kTerminators)]
              : rng() % 3 == 0 ? "+"
                               : ":";
      line += std::string(rng() % 3, ' ');
      line += "\"" + RandomValue(rng) + (rng() % 8 == 0 ? "" : "\"");
      if (rng() % 5 == 0) line += " remark \"quoted\" tail";
      return line;
    }
  }
}

std::string RandomSource(std::mt19937& rng) {
  std::string source;
  const int lines = static_cast<int>(rng() % 60);
  for (int i = 0; i < lines; ++i) {
    source += RandomLine(rng);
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

TEST(FastPaths, ReadSourceMatchesThePlainReading) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 3000; ++round) {
    const std::string source = RandomSource(rng);

    LanguageRecord plain;
    std::optional<Failure> plain_failure;
    std::uint16_t line_no = 0;
    for (const std::string& text : PlainLines(source)) {
      Str255 line(text);
      plain_failure = PlainSourceLine(line, ++line_no, plain);
      if (plain_failure) break;
    }

    LanguageRecord fast;
    PiecewiseSource bytes(source, static_cast<std::uint32_t>(round));
    const std::optional<Failure> fast_failure = ReadSource(bytes, fast);

    ASSERT_EQ(Outcome(fast_failure, fast, false), Outcome(plain_failure, plain, true))
        << "round " << round << ", source:\n"
        << source;
    FreeStringTable(plain);
    FreeStringTable(fast);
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
      EXPECT_EQ(viewed.ending(), copied.ending()) << "round " << round;
      EXPECT_EQ(viewed.physical_length(), copied.physical_length()) << "round " << round;
      EXPECT_EQ(viewed.physical_line(), copied.physical_line()) << "round " << round;
    }
  }
}

TEST(FastPaths, EscapesAndPlaceholdersMatchThePlainReading) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20000; ++round) {
    const std::string value = RandomValue(rng) + RandomValue(rng);
    EXPECT_EQ(ExpandEscapes(value).view(), PlainExpandEscapes(value).view()) << value;

    Str255 prefix(RandomValue(rng));
    Str255 appended = prefix;
    ExpandEscapes(value, appended);
    prefix.Append(PlainExpandEscapes(value).view());
    EXPECT_EQ(appended.view(), prefix.view()) << value;

    Str255 fast(value), plain(value);
    const auto fast_fault = CheckPlaceholders(fast, 1);
    const auto plain_fault = PlainCheckPlaceholders(plain, 1);
    ASSERT_EQ(fast_fault.has_value(), plain_fault.has_value()) << value;
    EXPECT_EQ(fast.view(), plain.view()) << value;
    if (fast_fault) {
      EXPECT_EQ(fast_fault->message, plain_fault->message) << value;
      EXPECT_EQ(fast_fault->caret->position, plain_fault->caret->position) << value;
    }

    // The one pass appends what the check and the expansion give, or leaves the text as it was
    // for them: only after a fault, an escape that takes a "%", or with no room left.
    const Str255 before(round % 3 == 0 ? std::string(230 + rng() % 26, 'p') : RandomValue(rng));
    Str255 two_steps = before;
    if (!plain_fault) two_steps.Append(PlainExpandEscapes(plain.view()).view());
    Str255 one_pass = before;
    if (ExpandSoundText(value, one_pass)) {
      EXPECT_FALSE(plain_fault) << value;
      EXPECT_EQ(one_pass.view(), two_steps.view()) << value;
    } else {
      EXPECT_EQ(one_pass.view(), before.view()) << value;
      EXPECT_TRUE(plain_fault || EscapeTakesPercent(value) || two_steps.size() == Str255::kCapacity)
          << value;
    }

    for (std::string_view delimiters : {" ", "a", "Q", "\x84", ":+", ""}) {
      Str255 fast_text(value), plain_text(value);
      EXPECT_EQ(GetWord(fast_text, delimiters).view(), PlainGetWord(plain_text, delimiters).view())
          << value;
      EXPECT_EQ(fast_text.view(), plain_text.view()) << value;
    }
  }
}

TEST(FastPaths, StrToWordMatchesTheGeneralParse) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int size = static_cast<int>(rng() % 7);
    for (int i = 0; i < size; ++i) text += "0123456789 +-$aF"[rng() % (round % 2 ? 10 : 16)];
    EXPECT_EQ(StrToWord(text), static_cast<std::uint16_t>(
                                   ParseNumber(std::string_view(text).substr(0, 15)).value_or(0)))
        << text;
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
