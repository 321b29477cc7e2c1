// The language record: everything known about the one source being compiled, the header of its
// language file and its 500-slot string table. The driver keeps one record for the whole run and
// empties it before every source.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "textutil/counted_string.h"

namespace mivota {

// The first 78 bytes of every language file, held in memory in exactly that layout (every member
// is made of bytes, so there is no padding). The layout of the whole file is described in
// langdata/language_file.h.
struct LanguageHeader {
  std::array<char, 32> Signature;
  std::array<std::uint8_t, 2> Version;  // little-endian
  CountedString<8> ProgName;
  CountedString<3> LangId;
  std::uint8_t YesDef;
  std::uint8_t NoDef;
  std::uint8_t StopDef;
  std::uint8_t YesNorm;
  std::uint8_t NoNorm;
  std::uint8_t StopNorm;
  std::uint8_t BrackRight;
  std::uint8_t BrackLeft;
  CountedString<10> Enter;
  std::array<std::uint8_t, 10> Reserved;
  std::array<std::uint8_t, 2> Count;  // little-endian, counts accepted text lines modulo 65,536
};

static_assert(sizeof(LanguageHeader) == 78, "the header image has no padding");

inline constexpr std::size_t kHeaderSize = 78;
inline constexpr std::string_view kSignature = "Quorbantech language file v1.10\x1A";
inline constexpr std::uint16_t kVersion = 0x0110;
inline constexpr int kMaxStringNumber = 500;

// The strings of one string number: the number once a text line set it (0 when only key lines
// touched it) and the accumulated text.
struct StringEntry {
  std::uint16_t Id = 0;
  Str255 Text;
};

struct LanguageRecord {
  LanguageHeader header;
  // Slot i holds string number i; slot 0 is never used. Slots are filled by NewStringEntry and
  // emptied by ClearStringTable and FreeStringTable alone, which keep `occupied` with them.
  std::array<std::unique_ptr<StringEntry>, kMaxStringNumber + 1> slots;
  // Bit i % 64 of word i / 64 is set while slot i holds an entry: the occupied slots in ascending
  // order without a look at the empty ones.
  std::array<std::uint64_t, kMaxStringNumber / 64 + 1> occupied{};
};

// Calls `visit(number, entry)` for every occupied slot, in ascending order.
template <typename Visit>
void ForEachEntry(const LanguageRecord& record, Visit&& visit) {
  for (std::size_t word = 0; word < record.occupied.size(); ++word) {
    for (std::uint64_t bits = record.occupied[word]; bits != 0; bits &= bits - 1) {
      const std::size_t number = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      visit(number, *record.slots[number]);
    }
  }
}

// The 78 header bytes as they go into the file.
std::array<std::uint8_t, kHeaderSize> HeaderImage(const LanguageHeader& header);

// Count, little-endian in the header. Inline: the reader counts every text line.
inline std::uint16_t HeaderCount(const LanguageHeader& header) {
  return static_cast<std::uint16_t>(header.Count[0] | header.Count[1] << 8);
}
inline void SetHeaderCount(LanguageHeader& header, std::uint16_t count) {
  header.Count = {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)};
}

// Marks every slot empty. Runs only when the table owns no entry.
void ClearStringTable(LanguageRecord& record);

// Zero-fills the header, then sets its signature and version.
void ResetHeader(LanguageHeader& header);

// Places a new empty entry (Id 0, an empty Text) in the empty slot `number` (1 to 500) and returns
// it. Throws std::bad_alloc when no memory can be had for it.
StringEntry& NewStringEntry(LanguageRecord& record, int number);

// Releases every entry, in ascending slot order, and empties each slot as it goes. Released
// entries are kept for NewStringEntry to use again (at most 500 of them, per thread).
void FreeStringTable(LanguageRecord& record);

}  // namespace mivota
