// The reader's fast paths: shortcuts for the common case of routines whose plain form elsewhere is
// the definition. Each gives what the routine it shortcuts gives, or declines and leaves the case
// to it; tests/source/fast_paths_test.cpp holds the two equal on random inputs. They take the
// facts of the format from the same small inline helpers as the general routines.
//
//   LineScanner::NextView    shortcuts LineScanner::Next (source/line_scanner.h): a line that lies
//                            wholly within the block is a view into it, its CR found sixteen
//                            bytes at a time where SSE2 is there. Defined in fast_paths.cpp.
//   HandleCommonStringLine   shortcuts HandleSourceLine, and with it HandleStringLine, for the
//                            common string line, straight from the scanner's bytes.
//   ExpandSoundText          shortcuts CheckPlaceholders followed by ExpandEscapes, in one pass.
//   DecimalWord              shortcuts StrToWord for the digits of a string tag.
#pragma once

#include <cstdint>
#include <string_view>

#include "langdata/record.h"
#include "textutil/counted_string.h"

namespace mivota {

// StrToWord of `digits`, one to nine decimal digits (their value is below 2^31): the low 16 bits.
constexpr std::uint16_t DecimalWord(std::string_view digits) {
  std::uint32_t value = 0;
  for (const char c : digits) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return static_cast<std::uint16_t>(value);
}

// HandleSourceLine for a string line of the common form: a tag of one to nine digits, a
// terminator and a space, then spaces and a quoted text, of a number from 1 to 500, whose
// placeholders are sound. Merges it into `record`, with `scratch` for a key text, and returns
// true. Returns false for any other line, having changed nothing but perhaps made the entry of
// its number, which HandleSourceLine makes too before it examines the text.
[[nodiscard]] bool HandleCommonStringLine(std::string_view line, LanguageRecord& record,
                                          Str255& scratch);

// CheckPlaceholders of `text` followed by appending ExpandEscapes of it to `out`, in one pass,
// for a text whose placeholders are sound: appends to `out` what the two steps would and returns
// true. Returns false, leaving `out` at its length (the room beyond it may have changed), for a
// text that has to take the two steps one after the other: one with a placeholder fault, or an
// escape that takes a "%" while `out` still has room.
[[nodiscard]] bool ExpandSoundText(std::string_view text, Str255& out);

}  // namespace mivota
