// The language file, byte by byte: the one table of its sizes, offsets and limits. The writer
// (LanguageHeader in langdata/record.h, BuildLanguageFile in langdata/language_file.cpp) and the
// reader (langdata/language_file_reader.cpp) both work from these names, and the public reader
// header (include/mivota/langfile.h) is pinned to them. Header-only and free of the compiler's
// core, so that the reader library needs nothing else.
//
// Layout (all numbers unsigned little-endian, regions back to back, nothing behind them):
//
//   byte 0          header, 78 bytes
//                     0  32  Signature  "Quorbantech language file v1.10" and 0x1A
//                    32   2  Version    0x0110
//                    34   9  ProgName   length byte and 8 bytes of room
//                    43   4  LangId     length byte and 3 bytes of room
//                    47   8  YesDef NoDef StopDef YesNorm NoNorm StopNorm BrackRight BrackLeft
//                    55  11  Enter      length byte and 10 bytes of room
//                    66  10  Reserved   zero
//                    76   2  Count      accepted text lines, modulo 65,536
//   byte 78         index, n entries of 5 bytes, one per occupied slot in ascending slot order
//                     0   2  Id         the string number; 0 for a slot only key lines touched
//                     2   2  Offset     start of the text, from the start of the text area
//                     4   1  Length     0 to 255
//   byte 78 + 5n    text area: the texts of the entries in index order, one after the other
//
// The first Offset is 0 and every later one is the previous Offset plus the previous Length, so
// the index chains its texts exactly to the end of the file. n is stored nowhere. A text holds
// its key texts, each ended by a 0x00, then the text of its text lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mivota {

// Where a field lies within the header or within an index entry, and how many bytes it has.
struct LayoutField {
  std::size_t offset;
  std::size_t size;

  constexpr std::size_t end() const { return offset + size; }
};

// The header.
inline constexpr LayoutField kHeaderSignature{0, 32};
inline constexpr LayoutField kHeaderVersion{32, 2};
inline constexpr LayoutField kHeaderProgName{34, 9};
inline constexpr LayoutField kHeaderLangId{43, 4};
inline constexpr LayoutField kHeaderYesDef{47, 1};
inline constexpr LayoutField kHeaderNoDef{48, 1};
inline constexpr LayoutField kHeaderStopDef{49, 1};
inline constexpr LayoutField kHeaderYesNorm{50, 1};
inline constexpr LayoutField kHeaderNoNorm{51, 1};
inline constexpr LayoutField kHeaderStopNorm{52, 1};
inline constexpr LayoutField kHeaderBrackRight{53, 1};
inline constexpr LayoutField kHeaderBrackLeft{54, 1};
inline constexpr LayoutField kHeaderEnter{55, 11};
inline constexpr LayoutField kHeaderReserved{66, 10};
inline constexpr LayoutField kHeaderCount{76, 2};
inline constexpr std::size_t kHeaderSize = 78;

inline constexpr std::string_view kSignature = "Quorbantech language file v1.10\x1A";
inline constexpr std::uint16_t kVersion = 0x0110;

// The room of the three counted fields: a length byte comes first.
inline constexpr std::size_t kProgNameRoom = kHeaderProgName.size - 1;
inline constexpr std::size_t kLangIdRoom = kHeaderLangId.size - 1;
inline constexpr std::size_t kEnterRoom = kHeaderEnter.size - 1;

// An index entry; entry k begins at IndexEntryAt(k).
inline constexpr LayoutField kEntryId{0, 2};
inline constexpr LayoutField kEntryOffset{2, 2};
inline constexpr LayoutField kEntryLength{4, 1};
inline constexpr std::size_t kIndexEntrySize = 5;

constexpr std::size_t IndexEntryAt(std::size_t k) { return kHeaderSize + kIndexEntrySize * k; }
// The text area of a file of `n` index entries begins where an entry n would.
constexpr std::size_t TextAreaAt(std::size_t n) { return IndexEntryAt(n); }

// The limits: string numbers 1 to 500, one index entry for each at most; texts of at most 255
// bytes; a text must begin at or below byte 65,535 of the text area, the largest Offset.
inline constexpr int kMaxStringNumber = 500;
inline constexpr std::size_t kMaxIndexEntries = kMaxStringNumber;
inline constexpr std::size_t kMaxTextLength = 255;
inline constexpr std::uint32_t kMaxOffset = 65535;
// A text area of more than 90% of the largest Offset is near the limit: `mivota check` warns of
// it, and `mivota pseudo` grows texts no further.
inline constexpr std::size_t kNearOffsetLimit = std::size_t{kMaxOffset} * 9 / 10;
inline constexpr std::size_t kMaxFileSize =
    TextAreaAt(kMaxIndexEntries) + kMaxTextLength * kMaxIndexEntries;

inline std::uint16_t LoadLe16(const std::uint8_t* from) {
  return static_cast<std::uint16_t>(from[0] | from[1] << 8);
}
inline void StoreLe16(std::uint8_t* to, std::uint16_t value) {
  to[0] = static_cast<std::uint8_t>(value);
  to[1] = static_cast<std::uint8_t>(value >> 8);
}

namespace layout_check {

inline constexpr LayoutField kHeaderFields[] = {
    kHeaderSignature,  kHeaderVersion,   kHeaderProgName, kHeaderLangId,   kHeaderYesDef,
    kHeaderNoDef,      kHeaderStopDef,   kHeaderYesNorm,  kHeaderNoNorm,   kHeaderStopNorm,
    kHeaderBrackRight, kHeaderBrackLeft, kHeaderEnter,    kHeaderReserved, kHeaderCount,
};
inline constexpr LayoutField kEntryFields[] = {kEntryId, kEntryOffset, kEntryLength};

template <std::size_t N>
constexpr bool BackToBack(const LayoutField (&fields)[N], std::size_t size) {
  std::size_t at = 0;
  for (const LayoutField& field : fields) {
    if (field.offset != at) return false;
    at = field.end();
  }
  return at == size;
}

constexpr std::size_t LargestValue(LayoutField field) {
  return (std::size_t{1} << (8 * field.size)) - 1;
}

}  // namespace layout_check

static_assert(layout_check::BackToBack(layout_check::kHeaderFields, kHeaderSize),
              "the header fields lie back to back and fill the header");
static_assert(layout_check::BackToBack(layout_check::kEntryFields, kIndexEntrySize),
              "the entry fields lie back to back and fill the entry");
static_assert(kSignature.size() == kHeaderSignature.size);
static_assert(layout_check::LargestValue(kHeaderVersion) >= kVersion);
static_assert(layout_check::LargestValue(kEntryId) >= kMaxIndexEntries);
static_assert(layout_check::LargestValue(kEntryOffset) == kMaxOffset);
static_assert(layout_check::LargestValue(kEntryLength) == kMaxTextLength);
static_assert(kMaxFileSize == 130078, "78 + 5 x 500 + 255 x 500");
static_assert(kNearOffsetLimit == 58981);

}  // namespace mivota
