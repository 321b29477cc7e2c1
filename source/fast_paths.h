// The reader's fast paths: shortcuts for the common case of routines whose plain form elsewhere is
// the definition. Each gives what the routine it shortcuts gives, or declines and leaves the case
// to it; tests/source/fast_paths_test.cpp holds the two equal on random inputs. They take the
// facts of the format from the same small inline helpers as the general routines. Defined in
// source/fast_paths.cpp:
//
//   ReadSource (source/reader.h)   shortcuts reading line by line, each line from
//   and ReadSourceLine             LineScanner::Next through HandleSourceLine: it takes the lines
//                                  of a block straight from it as views and sends the common
//                                  string line the short way.
//   LineScanner::NextView          shortcuts LineScanner::Next: a line that lies wholly within the
//                                  block is a view into it, its CR found sixty-four bytes at a
//                                  time where SSE2 is there.
//   the common string line         shortcuts HandleSourceLine, and with it HandleStringLine, for
//                                  a string line of the common form, straight from the block.
//   the keyword line               shortcuts HandleSourceLine for a header keyword line whose
//                                  tag is ASCII, compared with the keywords of kKeywords.
//   ExpandSoundText                shortcuts CheckPlaceholders followed by ExpandEscapes; for a
//                                  full text, CheckPlaceholders alone.
//   PutAsciiKeyInFront             shortcuts PutKeyInFront for a short ASCII key and text.
//   LeadingDigits                  shortcuts StrToWord for the digits of a string tag, and
//   LeadingDigitsPadded            shortcuts LeadingDigits.
//
// The views of lines they take may be read up to LineScanner::kViewSlack bytes beyond their end,
// as NextView's may.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "langdata/failure.h"
#include "langdata/record.h"
#include "textutil/counted_string.h"

namespace mivota {

// The decimal digits that `text` begins with, at most `limit` of them (at most nine), and StrToWord
// of them: the low 16 bits of their value.
struct Digits {
  std::size_t count;
  std::uint16_t word;
};

constexpr Digits LeadingDigits(std::string_view text, std::size_t limit) {
  const std::size_t end = text.size() < limit ? text.size() : limit;
  std::size_t count = 0;
  std::uint32_t value = 0;  // nine digits stay below 2^31
  while (count < end && text[count] >= '0' && text[count] <= '9') {
    value = value * 10 + static_cast<std::uint32_t>(text[count++] - '0');
  }
  return {count, static_cast<std::uint16_t>(value)};
}

// LeadingDigits of a text followed by at least eight bytes that may be read, such as a line that
// NextView gives: the same count and word, found in eight bytes at once.
inline Digits LeadingDigitsPadded(std::string_view text, std::size_t limit) {
  if constexpr (std::endian::native != std::endian::little) return LeadingDigits(text, limit);
  constexpr std::uint64_t kEach = 0x0101010101010101;
  std::uint64_t bytes;
  std::memcpy(&bytes, text.data(), sizeof bytes);
  // A digit becomes its value, 0 to 9; any other byte becomes 10 or more, and gets its top bit
  // set below (the sum of its low seven bits and 0x76 carries into no other byte).
  const std::uint64_t values = bytes ^ (kEach * '0');
  const std::uint64_t other = (((values & kEach * 0x7F) + kEach * 0x76) | values) & kEach * 0x80;
  const auto run = static_cast<std::size_t>(std::countr_zero(other)) / 8;  // 8 when none
  const std::size_t count = std::min({run, text.size(), limit});
  if (count == 0 || count == 8) return count == 0 ? Digits{0, 0} : LeadingDigits(text, limit);
  // The digits moved up behind zeros, the first one the most significant, then summed in pairs,
  // fours and the eight.
  std::uint64_t v = values << (8 * (8 - count));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FF;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFF;
  v = v * 10000 + (v >> 32);
  return {count, static_cast<std::uint16_t>(v)};
}

// What ReadSource does with each line that the scanner gives (a view of its first 255 bytes,
// followed by LineScanner::kViewSlack bytes that may be read), the same as HandleSourceLine does
// with a copy of it: blank lines and comments are skipped, a string line of the common form is
// merged straight from `line`, and every other line goes to HandleSourceLine in `scratch`, a copy
// it may change.
[[nodiscard]] std::optional<Failure> ReadSourceLine(std::string_view line, std::uint16_t line_no,
                                                    LanguageRecord& record, Str255& scratch);

// CheckPlaceholders of `text` followed by appending ExpandEscapes of it to `out`, in one pass,
// for a text whose placeholders are sound: appends to `out` what the two steps would and returns
// true. Returns false, leaving `out` at its length (the room beyond it may have changed), for a
// text that has to take the two steps one after the other: one with a placeholder fault, or an
// escape that takes a "%" while `out` still has room.
[[nodiscard]] bool ExpandSoundText(std::string_view text, Str255& out);

}  // namespace mivota
