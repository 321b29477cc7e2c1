// The reader's fast paths: shortcuts for the common case of routines whose plain form elsewhere is
// the definition. Each gives what the routine it shortcuts gives, or declines and leaves the case
// to it; tests/source/fast_paths_test.cpp holds the two equal on random inputs. They take the
// facts of the format from the same small inline helpers as the general routines. Defined in
// source/fast_paths.cpp:
//
//   ReadSource (source/reader.h)   shortcuts reading line by line, each line from
//   and ReadSourceLine             LineScanner::Next through HandleSourceLine: it takes the lines
//                                  as views and sends the common string line the short way.
//   LineScanner::NextView          shortcuts LineScanner::Next: a line that lies wholly within the
//                                  block is a view into it, its CR found sixteen bytes at a time
//                                  where SSE2 is there.
//   the common string line         shortcuts HandleSourceLine, and with it HandleStringLine, for
//                                  a string line of the common form, straight from the block.
//   ExpandSoundText                shortcuts CheckPlaceholders followed by ExpandEscapes.
//   LeadingDigits                  shortcuts StrToWord for the digits of a string tag.
#pragma once

#include <cstddef>
#include <cstdint>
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

// What ReadSource does with each line that the scanner gives (a view of its first 255 bytes),
// the same as HandleSourceLine does with a copy of it: blank lines and comments are skipped, a
// string line of the common form is merged straight from `line`, and every other line goes to
// HandleSourceLine in `scratch`, a copy it may change.
[[nodiscard]] std::optional<Failure> ReadSourceLine(std::string_view line, std::uint16_t line_no,
                                                    LanguageRecord& record, Str255& scratch);

// CheckPlaceholders of `text` followed by appending ExpandEscapes of it to `out`, in one pass,
// for a text whose placeholders are sound: appends to `out` what the two steps would and returns
// true. Returns false, leaving `out` at its length (the room beyond it may have changed), for a
// text that has to take the two steps one after the other: one with a placeholder fault, or an
// escape that takes a "%" while `out` still has room.
[[nodiscard]] bool ExpandSoundText(std::string_view text, Str255& out);

}  // namespace mivota
