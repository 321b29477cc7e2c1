#include "source/escapes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "textutil/textutil.h"

namespace mivota {
namespace {

// Bytes that are not copied as they are: the two escape marks and a raw 0x00, which is dropped.
bool IsSpecial(char c) { return c == '^' || c == '#' || c == '\0'; }

// The first special byte of `text` at or after `from`, or text.size(). Eight bytes at a time:
// (v - 0x01..01) & ~v & 0x80..80 is non-zero exactly when a byte of v is 0x00, and its lowest
// set bit marks the first such byte (a false mark can only come after a true one).
std::size_t NextSpecial(std::string_view text, std::size_t from) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    const auto zero_bytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    for (; from + 8 <= text.size(); from += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + from, 8);
      const std::uint64_t hits =
          zero_bytes(word) | zero_bytes(word ^ (kOnes * '^')) | zero_bytes(word ^ (kOnes * '#'));
      if (hits != 0) return from + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
    }
  }
  while (from < text.size() && !IsSpecial(text[from])) ++from;
  return from;
}

}  // namespace

Str255 ExpandEscapes(std::string_view text) {
  Str255 result;
  ExpandEscapes(text, result);
  return result;
}

void ExpandEscapes(std::string_view text, Str255& result) {
  std::size_t i = 0;
  while (i < text.size() && result.size() < Str255::kCapacity) {
    // Most of a text is plain bytes: copy each run of them at once.
    const std::size_t plain = NextSpecial(text, i);
    result.Append(text.substr(i, plain - i));
    i = plain;
    if (i == text.size()) break;

    unsigned char produced;
    const char c = text[i];
    if (c == '^' && i + 1 < text.size()) {
      produced =
          static_cast<unsigned char>(UpCaseChar(static_cast<unsigned char>(text[i + 1])) - 0x40);
      i += 2;
    } else if (c == '#') {
      const std::size_t taken = std::min<std::size_t>(2, text.size() - i - 1);
      char number[3] = {'$'};
      std::copy_n(text.data() + i + 1, taken, number + 1);
      produced = static_cast<unsigned char>(StrToInt({number, taken + 1}));
      i += 1 + taken;
    } else {
      produced = static_cast<unsigned char>(c);
      ++i;
    }
    if (produced != 0) result.PushBack(static_cast<char>(produced));
  }
}

}  // namespace mivota
