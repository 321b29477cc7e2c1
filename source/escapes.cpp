#include "source/escapes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "textutil/textutil.h"

namespace mivota {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

// Non-zero exactly when a byte of v is 0x00, and its lowest set bit marks the first such byte
// (a false mark can only come after a true one).
constexpr std::uint64_t ZeroBytes(std::uint64_t v) { return (v - kOnes) & ~v & kHighs; }

// Bytes that are not copied as they are: the two escape marks and a raw 0x00, which is dropped.
bool IsSpecial(char c) { return c == '^' || c == '#' || c == '\0'; }

// The first special byte of `text` at or after `from`, or text.size(); eight bytes at a time.
std::size_t NextSpecial(std::string_view text, std::size_t from) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; from + 8 <= text.size(); from += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + from, 8);
      const std::uint64_t hits =
          ZeroBytes(word) | ZeroBytes(word ^ (kOnes * '^')) | ZeroBytes(word ^ (kOnes * '#'));
      if (hits != 0) return from + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
    }
  }
  while (from < text.size() && !IsSpecial(text[from])) ++from;
  return from;
}

// The bytes the one-pass expansion stops at: the special ones and "%".
bool IsStop(char c) { return IsSpecial(c) || c == '%'; }

std::uint64_t Stops(std::uint64_t word) {
  return ZeroBytes(word) | ZeroBytes(word ^ (kOnes * '^')) | ZeroBytes(word ^ (kOnes * '#')) |
         ZeroBytes(word ^ (kOnes * '%'));
}

// The twelve bytes a "%" may be followed by: E, L, N, R, S and Y in either case.
bool IsIdentifier(char c) {
  switch (c) {
    case 'E':
    case 'L':
    case 'N':
    case 'R':
    case 'S':
    case 'Y':
    case 'e':
    case 'l':
    case 'n':
    case 'r':
    case 's':
    case 'y':
      return true;
    default:
      return false;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// What a "#" gives for the `taken` bytes after it (at most two): StrToInt of "$" and them, whose
// trim can only remove bytes at their end, as the "$" stands before them.
unsigned char HashEscape(const char* taken_bytes, std::size_t taken) {
  while (taken != 0) {
    const auto last = static_cast<unsigned char>(taken_bytes[taken - 1]);
    if (last != 0x00 && last != 0x09 && last != 0x20 && last != 0xFF) break;
    --taken;
  }
  int value = 0;
  for (std::size_t k = 0; k < taken; ++k) {
    const int digit = HexDigit(taken_bytes[k]);
    if (digit < 0) return 0;
    value = value * 16 + digit;
  }
  return static_cast<unsigned char>(value);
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

bool ExpandSoundText(std::string_view text, Str255& out) {
  constexpr std::size_t kRoom = Str255::kCapacity;
  const char* const in = text.data();
  const std::size_t n = text.size();
  char* const room = out.data();
  std::size_t i = 0;
  std::size_t o = out.size();
  while (i < n) {
    if (o == kRoom) {
      // Nothing more fits, but the placeholders of the rest still have to be checked.
      if (std::memchr(in + i, '%', n - i) != nullptr) return false;
      break;
    }
    // Plain bytes: eight at a time while the text and the room have them (the bytes stored
    // beyond the first stop are overwritten next), then one at a time.
    if constexpr (std::endian::native == std::endian::little) {
      while (i + 8 <= n && o + 8 <= kRoom) {
        std::uint64_t word;
        std::memcpy(&word, in + i, 8);
        std::memcpy(room + o, &word, 8);
        const std::uint64_t stops = Stops(word);
        if (stops != 0) {
          const auto k = static_cast<std::size_t>(std::countr_zero(stops)) / 8;
          i += k;
          o += k;
          break;
        }
        i += 8;
        o += 8;
      }
    }
    while (i < n && o < kRoom && !IsStop(in[i])) room[o++] = in[i++];
    if (i == n || o == kRoom) continue;

    const char c = in[i];
    unsigned char produced;
    if (c == '%') {
      if (i + 1 == n || !IsIdentifier(in[i + 1])) return false;
      const char id = in[i + 1];
      room[o++] = '%';
      if (o < kRoom)
        room[o++] = id == 'e' || id == 'l' || id == 'r' ? static_cast<char>(id - 0x20) : id;
      i += 2;
      continue;
    }
    if (c == '^') {
      if (i + 1 == n) {
        produced = '^';
        ++i;
      } else {
        if (in[i + 1] == '%') return false;
        produced =
            static_cast<unsigned char>(UpCaseChar(static_cast<unsigned char>(in[i + 1])) - 0x40);
        i += 2;
      }
    } else if (c == '#') {
      const std::size_t taken = std::min<std::size_t>(2, n - i - 1);
      if ((taken >= 1 && in[i + 1] == '%') || (taken == 2 && in[i + 2] == '%')) return false;
      produced = HashEscape(in + i + 1, taken);
      i += 1 + taken;
    } else {
      produced = 0;  // a raw 0x00
      ++i;
    }
    if (produced != 0) room[o++] = static_cast<char>(produced);
  }
  out.SetLength(o);
  return true;
}

}  // namespace mivota
