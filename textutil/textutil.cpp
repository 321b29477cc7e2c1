/*
 * Upper-casing goes through one table built at compile time, while GetWord folds ASCII letters
 * alone for its delimiter test. Trim and its two halves narrow a view without copying; GetWord and
 * TrimLeadingSpaces shorten the caller's own string. ParseNumber does the number work, and
 * StrToWord and StrToInt cut or trim the text before it and turn its empty result into 0.
 */
#include "textutil/textutil.h"

#include <array>

namespace mivota {
namespace {

constexpr std::array<unsigned char, 256> MakeUpCaseTable() {
  std::array<unsigned char, 256> table{};
  // Identity comes first, so a byte without an override below maps to itself.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<unsigned char>(c - 0x20);
  table[0x81] = 0x9A;  // u with diaeresis
  table[0x82] = 0x90;  // e with acute
  table[0x84] = 0x8E;  // a with diaeresis
  table[0x86] = 0x8F;  // a with ring
  table[0x87] = 0x80;  // c with cedilla
  table[0x91] = 0x92;  // ae
  table[0x94] = 0x99;  // o with diaeresis
  table[0xA4] = 0xA5;  // n with tilde
  return table;
}

constexpr std::array<unsigned char, 256> kUpCase = MakeUpCaseTable();

constexpr std::string_view Cut(std::string_view text, std::size_t capacity) {
  return text.substr(0, capacity);
}

bool IsTrimmed(unsigned char c) { return c == 0x00 || c == 0x09 || c == 0x20 || c == 0xFF; }

}  // namespace

unsigned char UpCaseChar(unsigned char c) { return kUpCase[c]; }

void UpStrInPlace(char* text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    text[i] = static_cast<char>(kUpCase[static_cast<unsigned char>(text[i])]);
  }
}

Str255 UpStr(std::string_view text) {
  Str255 result(text);
  UpStrInPlace(result.data(), result.size());
  return result;
}

Str255 GetWord(Str255& text, std::string_view delimiters) {
  delimiters = Cut(delimiters, 40);
  std::size_t end = 0;
  for (; end < text.size(); ++end) {
    unsigned char c = static_cast<unsigned char>(text[end]);
    // Folds a copy, so the word keeps its case; a lower-case letter in `delimiters` can never
    // match.
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 0x20);
    if (delimiters.find(static_cast<char>(c)) != std::string_view::npos) break;
  }
  Str255 word(text.view().substr(0, end));
  // With "," as delimiter, "ab,cd" gives "ab" and leaves "cd"; without a delimiter the whole text
  // is the word and nothing is left.
  text.RemovePrefix(end < text.size() ? end + 1 : end);
  return word;
}

void TrimLeadingSpaces(Str255& text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] == ' ') ++n;
  text.RemovePrefix(n);
}

std::string_view TrimLeft(std::string_view text) {
  text = Cut(text, 255);
  while (!text.empty() && IsTrimmed(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text) {
  text = Cut(text, 255);
  while (!text.empty() && IsTrimmed(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

std::optional<std::int32_t> ParseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;

  std::uint32_t value = 0;
  if (text[i] == '$') {
    if (++i == text.size()) return std::nullopt;
    for (; i < text.size(); ++i) {
      const int digit = HexDigitValue(static_cast<unsigned char>(text[i]));
      // Above 0x0FFFFFFF the top four bits are in use and the shift would lose them. Leading zeros
      // are free, and "$FFFFFFFF" gives -1.
      if (digit < 0 || value > 0x0FFFFFFFu) return std::nullopt;
      value = value << 4 | static_cast<std::uint32_t>(digit);
    }
  } else {
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c < '0' || c > '9') return std::nullopt;
      magnitude = magnitude * 10 + (c - '0');
      // Checking after each digit keeps the 64-bit product from overflowing; 2147483647 passes,
      // 2147483648 is refused with either sign.
      if (magnitude > 0x7FFFFFFFu) return std::nullopt;
    }
    value = static_cast<std::uint32_t>(magnitude);
  }
  // Unsigned negation wraps without signed overflow: "-$1" becomes 0xFFFFFFFF, which is -1.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::uint16_t StrToWord(std::string_view text) {
  // Leading spaces count toward the 15 bytes. The cast keeps the low bits: "70000" gives 4464,
  // "-1" gives 65535.
  return static_cast<std::uint16_t>(ParseNumber(Cut(text, 15)).value_or(0));
}

std::int32_t StrToInt(std::string_view text) { return ParseNumber(Trim(text)).value_or(0); }

}  // namespace mivota
