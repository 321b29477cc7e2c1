// Small text routines over code page 437 bytes: upper-casing, word splitting, trimming and number
// conversion. None of them does I/O or keeps state, and none can fail: a text that is no number
// converts to 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "textutil/counted_string.h"

namespace mivota {

// The code page 437 capital of `c`: a to z and the eight accented letters that have a capital in
// the code page; every other byte comes back unchanged.
unsigned char UpCaseChar(unsigned char c);

// `text` (first 255 bytes) with every byte passed through UpCaseChar.
Str255 UpStr(std::string_view text);

// Upper-cases the bytes of `text` in place.
void UpStrInPlace(char* text, std::size_t size);

// Splits off the first word of `text`: the bytes before the first byte whose ASCII upper-case form
// is in `delimiters` (first 40 bytes). Removes the word and that one delimiter from `text`.
Str255 GetWord(Str255& text, std::string_view delimiters);

// Removes every leading space (0x20 only) from `text`.
void TrimLeadingSpaces(Str255& text);

// The first 255 bytes of `text` without leading, trailing or both kinds of whitespace bytes
// (0x00, 0x09, 0x20 and 0xFF). The result views the argument's bytes.
std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);
std::string_view Trim(std::string_view text);

// The value of a hexadecimal digit (0-9, A-F, a-f), or -1 for any other byte.
constexpr int HexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The 32-bit value of `text` when it is a number: optional spaces, an optional sign, then decimal
// digits or "$" and hexadecimal digits running to its end. Nothing when it is no number.
std::optional<std::int32_t> ParseNumber(std::string_view text);

// The low 16 bits of the value of the first 15 bytes of `text`; 0 when they are no number.
std::uint16_t StrToWord(std::string_view text);

// The value of the trimmed first 255 bytes of `text`; 0 when they are no number.
std::int32_t StrToInt(std::string_view text);

}  // namespace mivota
