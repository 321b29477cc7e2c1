// Reading one language source into the language record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "langdata/failure.h"
#include "langdata/record.h"
#include "source/byte_source.h"
#include "textutil/counted_string.h"

namespace mivota {

// Only the first ten bytes of a tag count.
inline constexpr std::size_t kTagCapacity = 10;

// Blank lines and comments (";" in the first column) are skipped.
constexpr bool IsSkippedLine(std::string_view line) { return line.empty() || line[0] == ';'; }

// Where the tag of `line` ends: at its first space, which GetWord(line, " ") splits it off at, or
// at the end of a line without one. A line that begins with a space has an empty tag.
constexpr std::size_t TagEnd(std::string_view line) {
  std::size_t end = 0;  // tags are short: a plain loop beats a call to memchr
  while (end < line.size() && line[end] != ' ') ++end;
  return end;
}

// Why a line fails the quote check ("Missing \" in line #"), as the rest after its tag shows it.
enum class QuoteFault {
  kNone,
  kNoValue,         // nothing but spaces follows the tag
  kNoOpeningQuote,  // the rest does not begin with a double quote
  kNoClosingQuote,  // the opening double quote is the last one of the line
};

// Where the value of a line stands once its tag ends at `tag_end`: after the space that ends the
// tag and any further spaces comes the opening double quote; the value runs from there to the
// last double quote of the line, both excluded, and whatever follows that is a remark.
struct QuotedValue {
  std::size_t rest;   // the first byte after the tag and its spaces
  std::size_t begin;  // the value is the bytes [begin, end) of the line (both 0 on a fault)
  std::size_t end;
  QuoteFault fault;
};

constexpr QuotedValue FindQuotedValue(std::string_view line, std::size_t tag_end) {
  std::size_t rest = tag_end < line.size() ? tag_end + 1 : tag_end;
  while (rest < line.size() && line[rest] == ' ') ++rest;
  if (rest == line.size()) return {rest, 0, 0, QuoteFault::kNoValue};
  if (line[rest] != '"') return {rest, 0, 0, QuoteFault::kNoOpeningQuote};
  std::size_t last_quote = line.size() - 1;
  while (line[last_quote] != '"') --last_quote;  // the opening quote stops it at the latest
  if (last_quote == rest) return {rest, 0, 0, QuoteFault::kNoClosingQuote};
  return {rest, rest + 1, last_quote, QuoteFault::kNone};
}

// How the reader splits a line that is neither blank nor a comment: the tag, upper-cased and cut
// to ten bytes, and the quoted value after it.
struct SourceLineSplit {
  std::size_t tag_end = 0;  // the tag as written is the bytes [0, tag_end) of the line
  CountedString<kTagCapacity> tag;
  QuotedValue value{};
};

SourceLineSplit SplitSourceLine(std::string_view line);

// Handles one physical line (its first 255 bytes, changed in place): skips blank lines and
// comments, splits the tag from the quoted value, checks the quotes ("Missing \" in line #") and
// hands the value to the header keywords or the string lines.
[[nodiscard]] std::optional<Failure> HandleSourceLine(Str255& line, std::uint16_t line_no,
                                                      LanguageRecord& record);

// Reads `source` from its first line to its end into `record`, which the caller has emptied and
// reset: each line as LineScanner::Next cuts it through HandleSourceLine, the common ones a
// shorter way (source/fast_paths.h). Returns the first failure; "Error reading " comes without
// its name, which the caller knows.
[[nodiscard]] std::optional<Failure> ReadSource(ByteSource& source, LanguageRecord& record);

}  // namespace mivota
