#include "source/fast_paths.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "source/escapes.h"
#include "source/keywords.h"
#include "source/line_scanner.h"
#include "source/placeholders.h"
#include "source/reader.h"
#include "source/string_line.h"

namespace mivota {
namespace {

// ---- The scanner ----------------------------------------------------------------------------

constexpr std::size_t kSlack = LineScanner::kViewSlack;

#if defined(__SSE2__)
// The bytes among the sixteen at `at` equal to `c`, as the low bits of a mask.
[[gnu::always_inline]] inline std::uint64_t Matches16(const char* at, __m128i c) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)));
}
#endif

// The bytes among the sixty-four at `at` equal to `c`, as a mask: bit k for byte k.
[[gnu::always_inline]] inline std::uint64_t Matches64(const char* at, char c) {
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi8(c);
  return Matches16(at, v) | Matches16(at + 16, v) << 16 | Matches16(at + 32, v) << 32 |
         Matches16(at + 48, v) << 48;
#else
  std::uint64_t mask = 0;
  for (int k = 0; k < 64; ++k) mask |= std::uint64_t{at[k] == c} << k;
  return mask;
#endif
}

}  // namespace

// The lines that lie wholly within the scanner's block, as NextView gives them: each a view
// into the block, the scanner's position and count held in locals until Sync hands them back.
// The CRs are found sixty-four bytes at a time and taken from the mask one after the other, so
// that where a line ends does not wait for where the one before it ended. Only for a scanner
// without an observer, which counts what Next sees.
class BlockLines {
 public:
  explicit BlockLines(LineScanner& scanner)
      : scanner_(scanner),
        block_(scanner.buffer_.get()),
        // A line is taken when its CR stands before the block's end mark and is not the block's
        // last byte (its LF, if it has one, is then in the block too).
        bound_(std::min(scanner.mark_, scanner.end_ == 0 ? 0 : scanner.end_ - 1)),
        pos_(scanner.pos_),
        start_(pos_),
        line_(scanner.physical_line_),
        chunk_(pos_),
        crs_(pos_ < bound_ ? Matches64(block_ + pos_, '\r') : 0) {
    static_assert(kSlack >= 64, "a mask reads up to 63 bytes beyond the end of the block");
  }

  // The next line, when it lies wholly within the block as above; else false, and the position
  // and count stay as they were.
  [[gnu::always_inline]] bool Next(std::string_view& line) {
    while (crs_ == 0) {
      chunk_ += 64;
      if (chunk_ >= bound_) return false;
      crs_ = Matches64(block_ + chunk_, '\r');
    }
    const std::size_t cr = chunk_ + static_cast<std::size_t>(std::countr_zero(crs_));
    if (cr >= bound_) return false;
    crs_ &= crs_ - 1;
    start_ = pos_;
    pos_ = cr + (block_[cr + 1] == '\n' ? 2 : 1);
    ++line_;
    line = {block_ + start_, std::min(cr - start_, Str255::kCapacity)};
    return true;
  }

  std::uint16_t line_no() const { return static_cast<std::uint16_t>(line_); }

  // Hands the position and count to the scanner, and the length and ending of the last line.
  void Sync() {
    if (line_ == scanner_.physical_line_) return;
    const bool crlf = block_[pos_ - 1] == '\n';
    scanner_.pos_ = pos_;
    scanner_.physical_line_ = line_;
    scanner_.physical_length_ = pos_ - (crlf ? 2 : 1) - start_;
    scanner_.ending_ = crlf ? LineScanner::Ending::kCrLf : LineScanner::Ending::kCr;
  }

 private:
  LineScanner& scanner_;
  const char* const block_;
  const std::size_t bound_;  // the CR of a line taken stands before it
  std::size_t pos_;          // where the next line begins
  std::size_t start_;        // where the last one began
  std::uint64_t line_;
  std::size_t chunk_;  // where the sixty-four bytes of `crs_` begin
  std::uint64_t crs_;  // the CRs among them at or after pos_
};

namespace {

// ---- Placeholders and escapes ---------------------------------------------------------------

// The bytes the one pass stops at: the escape marks, a raw 0x00 (which is dropped) and "%".
constexpr bool IsStop(char c) { return c == '^' || c == '#' || c == '\0' || c == '%'; }

#if defined(__SSE2__)
[[gnu::always_inline]] inline __m128i Load16(const char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The stops among the sixteen bytes `v`, as the low bits of a mask.
[[gnu::always_inline]] inline std::uint32_t Stops16(__m128i v) {
  const __m128i hits = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, _mm_set1_epi8('^'))),
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('#')), _mm_cmpeq_epi8(v, _mm_set1_epi8('%'))));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
}

// The stops among the sixteen bytes at `at`, as the low bits of a mask; the bytes are stored
// at `to`.
[[gnu::always_inline]] inline std::uint64_t CopyStops(const char* at, char* to) {
  const __m128i v = Load16(at);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
  return Stops16(v);
}
#endif

// Copies the bytes of `in` (`n` of them, followed by kSlack bytes that may be read) up to the
// first stop to `out`, which has room for `room` bytes, as far as they fit; returns their number.
// Where SSE2 is there, sixty-four bytes at a time while the room has them, the end of the text
// taken for a stop: most texts take one step, whatever their length, which a loop that stops
// as soon as it can would mispredict. Then sixteen at a time, then byte by byte. The bytes
// stored beyond the first stop lie beyond what is copied: they are overwritten next, or are
// room beyond the length.
[[gnu::always_inline]] inline std::size_t CopyPlain(const char* in, std::size_t n, char* out,
                                                    std::size_t room) {
  std::size_t i = 0;
#if defined(__SSE2__)
  static_assert(kSlack >= 64);
  for (; i < n && i + 64 <= room; i += 64) {
    const std::uint64_t beyond = n - i < 64 ? ~std::uint64_t{0} << (n - i) : 0;
    const std::uint64_t stops = CopyStops(in + i, out + i) |
                                CopyStops(in + i + 16, out + i + 16) << 16 |
                                CopyStops(in + i + 32, out + i + 32) << 32 |
                                CopyStops(in + i + 48, out + i + 48) << 48 | beyond;
    if (stops != 0) return i + static_cast<std::size_t>(std::countr_zero(stops));
  }
  for (; i < n && i + 16 <= room; i += 16) {
    const std::uint64_t beyond = ~std::uint64_t{0} << std::min<std::size_t>(n - i, 16);
    const std::uint64_t stops = CopyStops(in + i, out + i) | beyond;
    const auto plain = static_cast<std::size_t>(std::countr_zero(stops));
    if (plain < 16) return i + plain;
  }
#endif
  for (; i < n && i < room && !IsStop(in[i]); ++i) out[i] = in[i];
  return i;
}

// Whether the placeholders of `text` (followed by kSlack bytes that may be read) from `from` on
// are sound, where CheckPlaceholders would go on looking for them: at a byte that no
// placeholder or escape took.
[[gnu::always_inline]] inline bool PlaceholdersSound(std::string_view text, std::size_t from) {
  const std::size_t n = text.size();
#if defined(__SSE2__)
  // Every "%" from there on must be a sound placeholder: the byte after a sound one is a letter,
  // never the next "%". Sixty-four bytes at a time, each load independent of what the last found.
  for (std::size_t at = from; at < n; at += 64) {
    const std::uint64_t within = n - at < 64 ? ~(~std::uint64_t{0} << (n - at)) : ~std::uint64_t{0};
    for (std::uint64_t marks = Matches64(text.data() + at, '%') & within; marks != 0;
         marks &= marks - 1) {
      if (PlaceholderFault(text, at + static_cast<std::size_t>(std::countr_zero(marks)))) {
        return false;
      }
    }
  }
#else
  for (std::size_t i = from; i < n; i += 2) {
    const void* mark = std::memchr(text.data() + i, '%', n - i);
    if (mark == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(mark) - text.data());
    if (PlaceholderFault(text, i)) return false;
  }
#endif
  return true;
}

// HexDigitValue of every byte, looked up where a call of it was not made inline (perf).
constexpr std::array<signed char, 256> kHexDigitValues = [] {
  std::array<signed char, 256> values{};
  for (std::size_t c = 0; c < values.size(); ++c) {
    values[c] = static_cast<signed char>(HexDigitValue(static_cast<unsigned char>(c)));
  }
  return values;
}();

// ExpandStep, with the common "#" and two hexadecimal digits worked out here: StrToInt of "$" and
// them is their value, which ExpandStep would find through the general number parser (callgrind:
// 110 instructions an escape).
[[gnu::always_inline]] inline EscapeStep ExpandEscapeStep(std::string_view text, std::size_t at) {
  if (text[at] == '#' && text.size() - at > 2) {
    const int high = kHexDigitValues[static_cast<unsigned char>(text[at + 1])];
    const int low = kHexDigitValues[static_cast<unsigned char>(text[at + 2])];
    if (high >= 0 && low >= 0) return {static_cast<unsigned char>(high << 4 | low), 3};
  }
  return ExpandStep(text, at);
}

// ExpandSoundText for a text followed by kSlack bytes that may be read.
[[gnu::always_inline]] inline bool ExpandPaddedText(std::string_view text, Str255& out) {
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
    const EscapeStep step = ExpandEscapeStep(text, i);
    for (std::size_t k = 1; k < step.used; ++k) {
      if (in[i + k] == '%') return false;
    }
    if (step.produced != 0) room[o++] = static_cast<char>(step.produced);
    i += step.used;
  }
  out.SetLength(o);
  return true;
}

}  // namespace

LineScanner::Result LineScanner::NextView(std::string_view& line) {
  if (observer_ == nullptr && pos_ < mark_) {
    BlockLines lines(*this);
    if (lines.Next(line)) {
      lines.Sync();
      return Result::kLine;
    }
  }
  // A line that crosses the block's edge or ends at its end mark, or the end of the source:
  // copied where the slack after it may be read.
  Str255 held;
  const Result result = Next(held);
  char* const copy = buffer_.get() + kHeldAt;
  std::memcpy(copy, held.data(), held.size());
  line = {copy, held.size()};
  return result;
}

bool ExpandSoundText(std::string_view text, Str255& out) {
  // A copy with the slack after it that the one pass may read.
  std::string padded(text);
  padded.resize(text.size() + kSlack);
  return ExpandPaddedText(std::string_view(padded).substr(0, text.size()), out);
}

namespace {

#if defined(__SSE2__)
// PutKeyInFront for a key of at most sixteen bytes, `key` (what lies beyond its `size` bytes
// does not count), all of them ASCII, in front of a stored text of at most 64 bytes: the key
// upper-cased sixteen bytes at once, and the text moved as one piece of 64 bytes, read whole
// before anything is written. False, with nothing changed, for any other key or text
// (callgrind: the byte-by-byte upper-casing and the calls were most of a key line's merge).
[[gnu::always_inline]] inline bool PutAsciiKeyInFront(Str255& stored, __m128i key,
                                                      std::size_t size) {
  static_assert(16 + 1 + 64 <= Str255::kCapacity);
  const std::uint32_t within = ~(~0u << size);
  if (stored.size() > 64 || (static_cast<std::uint32_t>(_mm_movemask_epi8(key)) & within) != 0) {
    return false;
  }
  const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(key, _mm_set1_epi8('a' - 1)),
                                      _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), key));
  const __m128i upper = _mm_sub_epi8(key, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
  char* const room = stored.data();
  char piece[64];
  std::memcpy(piece, room, sizeof piece);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(room), upper);  // the bytes beyond are moved over
  std::memcpy(room + size + 1, piece, sizeof piece);
  room[size] = '\0';
  stored.SetLength(size + 1 + stored.size());
  return true;
}
#endif

// The text of a key line of the common form merged in front of its entry's: kept out of the loop
// of ReadSource, where text lines are more common.
[[gnu::noinline]] bool MergeKeyText(std::string_view text, StringEntry& entry, Str255& scratch) {
#if defined(__SSE2__)
  // A key without a stop, as most are, is its own expansion and goes in front as it stands.
  if (text.size() <= 16) {
    const __m128i key = Load16(text.data());
    const std::uint32_t within = ~(~0u << text.size());
    if ((Stops16(key) & within) == 0) {
      if (!PutAsciiKeyInFront(entry.Text, key, text.size())) PutKeyInFront(entry.Text, text);
      return true;
    }
  }
#endif
  scratch.SetLength(0);
  if (!ExpandPaddedText(text, scratch)) return false;
  PutKeyInFront(entry.Text, scratch.view());
  return true;
}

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
  const auto [digits, number] = LeadingDigitsPadded(line, kTagCapacity - 1);
  const std::size_t tag_end = digits + 1;
  if (digits == 0 || tag_end >= line.size() || IsDigit(line[digits]) || line[digits] == ' ' ||
      line[tag_end] != ' ' || !IsStringNumber(number)) {
    return false;
  }
  const QuotedValue value = FindQuotedValue(line, tag_end);
  if (value.fault != QuoteFault::kNone) return false;
  const std::string_view text(line.data() + value.begin, value.end - value.begin);

  StringEntry& entry = EntryFor(record, number);
  if (IsKeyTerminator(line[digits])) return MergeKeyText(text, entry, scratch);
  if (!ExpandPaddedText(text, entry.Text)) return false;
  CountTextLine(record, entry, number);
  return true;
}

// ---- Keyword lines -------------------------------------------------------------------------

#if defined(__SSE2__)
// A keyword's tag as sixteen bytes, zeros after its end, and its length (a tag may hold a zero
// byte): the form a line's tag is compared in.
struct PackedTag {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::size_t size = 0;
};

constexpr PackedTag Pack(std::string_view tag) {
  PackedTag packed;
  packed.size = tag.size();
  for (std::size_t i = 0; i < tag.size() && i < 16; ++i) {
    const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(tag[i]));
    if (i < 8) {
      packed.low |= byte << (8 * i);
    } else {
      packed.high |= byte << (8 * (i - 8));
    }
  }
  return packed;
}

constexpr std::array<PackedTag, kKeywords.size()> kPackedKeywords = [] {
  std::array<PackedTag, kKeywords.size()> packed{};
  for (std::size_t i = 0; i < kKeywords.size(); ++i) packed[i] = Pack(kKeywords[i].tag);
  return packed;
}();

// HandleSourceLine for a header keyword line whose tag is ASCII and ends within sixteen bytes:
// the tag upper-cased and cut to ten bytes in one step and compared with each keyword's as two
// words, where the general path copies the line and the tag and upper-cases it byte by byte
// (callgrind: some 390 instructions a keyword line). Sets the field and returns true; returns
// false, having changed nothing, for any other line and for a keyword line whose quotes fail.
[[gnu::noinline]] bool HandleKeywordLine(std::string_view line, LanguageHeader& header) {
  const __m128i bytes = Load16(line.data());
  const std::uint32_t within = line.size() < 16 ? ~(~0u << line.size()) : 0xFFFF;
  const auto spaces =
      static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
  // Where the tag ends: at its first space, or at the end of a line shorter than sixteen bytes.
  const auto tag_end = static_cast<std::size_t>(std::countr_zero((spaces & within) | ~within));
  const std::size_t size = std::min(tag_end, kTagCapacity);  // the tag as it is looked up
  const std::uint32_t in_tag = ~(~0u << size);
  if (tag_end == 16 || (static_cast<std::uint32_t>(_mm_movemask_epi8(bytes)) & in_tag) != 0) {
    return false;
  }
  const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('a' - 1)),
                                      _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), bytes));
  const __m128i upper = _mm_sub_epi8(bytes, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
  // The bytes of the cut tag, zeros after them.
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i cut = _mm_set1_epi8(static_cast<char>(size));
  const __m128i kept = _mm_and_si128(upper, _mm_cmpgt_epi8(cut, index));
  const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(kept));
  const auto high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(kept, 8)));
  for (std::size_t k = 0; k < kPackedKeywords.size(); ++k) {
    const PackedTag& keyword = kPackedKeywords[k];
    if (keyword.low != low || keyword.high != high || keyword.size != size) continue;
    const QuotedValue value = FindQuotedValue(line, tag_end);
    if (value.fault != QuoteFault::kNone) return false;
    AssignKeyword(header, kKeywords[k].keyword, line.substr(value.begin, value.end - value.begin));
    return true;
  }
  return false;
}
#else
bool HandleKeywordLine(std::string_view, LanguageHeader&) { return false; }
#endif

// ReadSourceLine, inline in the loop of ReadSource (likewise).
[[gnu::always_inline]] inline std::optional<Failure> HandleLine(std::string_view line,
                                                                std::uint16_t line_no,
                                                                LanguageRecord& record,
                                                                Str255& scratch) {
  if (IsSkippedLine(line) || HandleCommonStringLine(line, record, scratch) ||
      HandleKeywordLine(line, record.header)) {
    return std::nullopt;
  }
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
  Str255 scratch;
  for (;;) {
    // The lines within the block, then one the scanner's way: across the block's edge, at its
    // end mark, or none at the end of the source.
    BlockLines lines(scanner);
    for (std::string_view line; lines.Next(line);) {
      if (auto failure = HandleLine(line, lines.line_no(), record, scratch)) return failure;
    }
    lines.Sync();
    std::string_view line;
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
