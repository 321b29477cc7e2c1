#include "source/fast_paths.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "source/escapes.h"
#include "source/line_scanner.h"
#include "source/placeholders.h"
#include "source/reader.h"
#include "source/string_line.h"

namespace mivota {
namespace {

// ---- The scanner ----------------------------------------------------------------------------

// The first CR in [from, to), or nullptr. Lines are short: sixteen bytes at a time inline, where
// SSE2 is there, cost less than the call and set-up of memchr, which remains for the last bytes.
const char* FindCr(const char* from, const char* to) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  for (; to - from >= 16; from += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
    if (hits != 0) return from + std::countr_zero(hits);
  }
#endif
  return static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(to - from)));
}

// ---- Placeholders and escapes ---------------------------------------------------------------

// The bytes the one pass stops at: the escape marks, a raw 0x00 (which is dropped) and "%".
constexpr bool IsStop(char c) { return c == '^' || c == '#' || c == '\0' || c == '%'; }

// Copies the bytes of `in` (`n` of them) up to the first stop to `out`, which has room for `room`
// bytes, as far as they fit; returns their number. Sixteen bytes at a time, where SSE2 is there,
// while the text and the room have them, then byte by byte. The bytes stored beyond the first
// stop lie beyond what is copied: they are overwritten next, or are room beyond the length.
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
  while (i < n && i < room && !IsStop(in[i])) {
    out[i] = in[i];
    ++i;
  }
  return i;
}

// Whether the placeholders of `text` from `from` on are sound, where CheckPlaceholders would go
// on looking for them: at a byte that no placeholder or escape took.
bool PlaceholdersSound(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); i += 2) {
    const void* mark = std::memchr(text.data() + i, '%', text.size() - i);
    if (mark == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(mark) - text.data());
    if (PlaceholderFault(text, i)) return false;
  }
  return true;
}

}  // namespace

LineScanner::Result LineScanner::NextView(std::string_view& line) {
  // A line whose CR stands before the block's end mark and is not the block's last byte (its LF
  // is then in the block too). With an observer, Next counts the lone LF bytes.
  if (observer_ == nullptr && pos_ < mark_) {
    const char* start = buffer_.get() + pos_;
    const char* cr = FindCr(start, buffer_.get() + mark_);
    if (cr != nullptr && cr + 1 < buffer_.get() + end_) {
      const auto length = static_cast<std::size_t>(cr - start);
      physical_length_ = length;
      pos_ += length + 1;
      ending_ = Ending::kCr;
      if (buffer_[pos_] == '\n') {
        ++pos_;
        ending_ = Ending::kCrLf;
      }
      ++physical_line_;
      line = {start, std::min(length, Str255::kCapacity)};
      return Result::kLine;
    }
  }
  const Result result = Next(held_);
  line = held_.view();
  return result;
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
      if (!PlaceholdersSound(text, i)) return false;
      break;
    }
    const std::size_t plain = CopyPlain(in + i, n - i, room + o, kRoom - o);
    i += plain;
    o += plain;
    if (i == n || o == kRoom) continue;

    if (in[i] == '%') {
      if (PlaceholderFault(text, i)) return false;
      room[o++] = '%';
      if (o < kRoom) room[o++] = StoredIdentifier(in[i + 1]);
      i += 2;
      continue;
    }
    // An escape mark or a raw 0x00. The check, which comes first, takes a "%" among the bytes
    // that an escape takes for a placeholder; those texts take the two steps.
    const EscapeStep step = ExpandStep(text, i);
    for (std::size_t k = 1; k < step.used; ++k) {
      if (in[i + k] == '%') return false;
    }
    if (step.produced != 0) room[o++] = static_cast<char>(step.produced);
    i += step.used;
  }
  out.SetLength(o);
  return true;
}

namespace {

// HandleSourceLine for a string line of the common form: a tag of one to nine digits, a
// terminator and a space, then spaces and a quoted text, of a number from 1 to 500, whose
// placeholders are sound. Merges it into `record`, with `scratch` for a key text, and returns
// true. Returns false for any other line, having changed nothing but perhaps made the entry of
// its number, which HandleSourceLine makes too before it examines the text. Inline wherever it
// is called, as a call per line costs ReadSource a measurable share of its time.
[[gnu::always_inline]] inline bool HandleCommonStringLine(std::string_view line,
                                                          LanguageRecord& record, Str255& scratch) {
  // The tag: digits, a terminator, and the space that ends it. A tag of digits only takes the
  // long way, and so does one of ten digits or more, whose terminator the cut to ten bytes drops.
  const auto [digits, number] = LeadingDigits(line, kTagCapacity - 1);
  const std::size_t tag_end = digits + 1;
  if (digits == 0 || tag_end >= line.size() || IsDigit(line[digits]) || line[digits] == ' ' ||
      line[tag_end] != ' ' || !IsStringNumber(number)) {
    return false;
  }
  const QuotedValue value = FindQuotedValue(line, tag_end);
  if (value.fault != QuoteFault::kNone) return false;
  const std::string_view text(line.data() + value.begin, value.end - value.begin);

  StringEntry& entry = EntryFor(record, number);
  if (IsKeyTerminator(line[digits])) {
    scratch.SetLength(0);
    if (!ExpandSoundText(text, scratch)) return false;
    PutKeyInFront(entry.Text, scratch.view());
  } else {
    if (!ExpandSoundText(text, entry.Text)) return false;
    CountTextLine(record, entry, number);
  }
  return true;
}

// ReadSourceLine, inline in the loop of ReadSource (likewise).
[[gnu::always_inline]] inline std::optional<Failure> HandleLine(std::string_view line,
                                                                std::uint16_t line_no,
                                                                LanguageRecord& record,
                                                                Str255& scratch) {
  if (IsSkippedLine(line) || HandleCommonStringLine(line, record, scratch)) return std::nullopt;
  scratch.Assign(line);
  return HandleSourceLine(scratch, line_no, record);
}

}  // namespace

std::optional<Failure> ReadSourceLine(std::string_view line, std::uint16_t line_no,
                                      LanguageRecord& record, Str255& scratch) {
  return HandleLine(line, line_no, record, scratch);
}

std::optional<Failure> ReadSource(ByteSource& source, LanguageRecord& record) {
  LineScanner scanner(source);
  std::string_view line;
  Str255 scratch;
  for (;;) {
    switch (scanner.NextView(line)) {
      case LineScanner::Result::kEnd:
        return std::nullopt;
      case LineScanner::Result::kReadError:
        return Failure{Message::kErrorReading};
      case LineScanner::Result::kLine:
        if (auto failure = HandleLine(line, scanner.line_no(), record, scratch)) {
          return failure;
        }
        break;
    }
  }
}

}  // namespace mivota
