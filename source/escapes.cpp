#include "source/escapes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "source/placeholders.h"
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

// Copies the bytes of `in` (`n` of them) up to the first stop to `out`, which has room for `room`
// bytes, as far as they fit; returns their number. Sixteen or eight bytes at a time while the
// room has them, the last one to eight bytes of a text of eight or more as the word that ends it,
// shifted into place. The bytes stored beyond the first stop or the end lie beyond what is
// copied: they are overwritten next, or are room beyond the length.
std::size_t CopyPlain(const char* in, std::size_t n, char* out, std::size_t room) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i marks[] = {_mm_set1_epi8('^'), _mm_set1_epi8('#'), _mm_set1_epi8('%')};
  while (i + 16 <= n && i + 16 <= room) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, marks[0])),
        _mm_or_si128(_mm_cmpeq_epi8(v, marks[1]), _mm_cmpeq_epi8(v, marks[2])));
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (stops != 0) return i + static_cast<std::size_t>(std::countr_zero(stops));
    i += 16;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    while (n >= 8 && i < n && i + 8 <= room) {
      std::uint64_t word;
      std::size_t taken = 8;
      if (i + 8 <= n) {
        std::memcpy(&word, in + i, 8);
      } else {
        taken = n - i;
        std::memcpy(&word, in + n - 8, 8);
        word >>= 8 * (8 - taken);
      }
      std::memcpy(out + i, &word, 8);
      std::uint64_t stops = Stops(word);
      if (taken < 8) stops &= (std::uint64_t{1} << (8 * taken)) - 1;
      if (stops != 0) return i + static_cast<std::size_t>(std::countr_zero(stops)) / 8;
      i += taken;
    }
  }
  while (i < n && i < room && !IsStop(in[i])) {
    out[i] = in[i];
    ++i;
  }
  return i;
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
    const std::size_t plain = CopyPlain(in + i, n - i, room + o, kRoom - o);
    i += plain;
    o += plain;
    if (i == n || o == kRoom) continue;

    const char c = in[i];
    unsigned char produced;
    if (c == '%') {
      if (i + 1 == n || !IsPlaceholderIdentifier(static_cast<unsigned char>(in[i + 1])))
        return false;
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
