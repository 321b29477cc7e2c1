// The language record: everything known about the one source being compiled, the header of its
// language file and its 500-slot string table. A new record is empty; the driver keeps one record
// for the whole run and empties it again before every source.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "langdata/layout.h"
#include "textutil/counted_string.h"

namespace mivota {

// The signature as the header holds it.
constexpr std::array<char, kHeaderSignature.size> SignatureBytes() {
  std::array<char, kHeaderSignature.size> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = kSignature[i];
  return bytes;
}

// The first 78 bytes of every language file, held in memory in exactly that layout (every member
// is made of bytes, so there is no padding); langdata/layout.h is the table it follows. A new
// header holds the reset value: the signature, the version and zeros in every other byte.
struct LanguageHeader {
  std::array<char, kHeaderSignature.size> Signature = SignatureBytes();
  std::array<std::uint8_t, kHeaderVersion.size> Version = {kVersion & 0xFF, kVersion >> 8};
  CountedString<kProgNameRoom> ProgName;
  CountedString<kLangIdRoom> LangId;
  std::uint8_t YesDef = 0;
  std::uint8_t NoDef = 0;
  std::uint8_t StopDef = 0;
  std::uint8_t YesNorm = 0;
  std::uint8_t NoNorm = 0;
  std::uint8_t StopNorm = 0;
  std::uint8_t BrackRight = 0;
  std::uint8_t BrackLeft = 0;
  CountedString<kEnterRoom> Enter;
  std::array<std::uint8_t, kHeaderReserved.size> Reserved{};
  std::array<std::uint8_t, kHeaderCount.size> Count{};  // accepted text lines modulo 65,536
};

// Every member lies where the layout table puts it and has the size the table gives it.
#define MIVOTA_HEADER_FIELD(member, field)                            \
  static_assert(offsetof(LanguageHeader, member) == (field).offset && \
                    sizeof(LanguageHeader::member) == (field).size,   \
                #member " lies at its offset with its size")
MIVOTA_HEADER_FIELD(Signature, kHeaderSignature);
MIVOTA_HEADER_FIELD(Version, kHeaderVersion);
MIVOTA_HEADER_FIELD(ProgName, kHeaderProgName);
MIVOTA_HEADER_FIELD(LangId, kHeaderLangId);
MIVOTA_HEADER_FIELD(YesDef, kHeaderYesDef);
MIVOTA_HEADER_FIELD(NoDef, kHeaderNoDef);
MIVOTA_HEADER_FIELD(StopDef, kHeaderStopDef);
MIVOTA_HEADER_FIELD(YesNorm, kHeaderYesNorm);
MIVOTA_HEADER_FIELD(NoNorm, kHeaderNoNorm);
MIVOTA_HEADER_FIELD(StopNorm, kHeaderStopNorm);
MIVOTA_HEADER_FIELD(BrackRight, kHeaderBrackRight);
MIVOTA_HEADER_FIELD(BrackLeft, kHeaderBrackLeft);
MIVOTA_HEADER_FIELD(Enter, kHeaderEnter);
MIVOTA_HEADER_FIELD(Reserved, kHeaderReserved);
MIVOTA_HEADER_FIELD(Count, kHeaderCount);
#undef MIVOTA_HEADER_FIELD
static_assert(sizeof(LanguageHeader) == kHeaderSize, "the header image has no padding");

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

  // Entries that FreeStringTable released, for NewStringEntry to hand out again: a record reused
  // over a batch then allocates no more entries in all than the batch's largest source uses, not
  // one per string of every source. A fixed array, so that releasing never allocates.
  struct SpareEntries {
    std::array<std::unique_ptr<StringEntry>, kMaxStringNumber> entries;
    std::size_t count = 0;
  };
  SpareEntries spare;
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
  return LoadLe16(header.Count.data());
}
inline void SetHeaderCount(LanguageHeader& header, std::uint16_t count) {
  StoreLe16(header.Count.data(), count);
}

// Marks every slot empty. Runs only when the table owns no entry: on a record that FreeStringTable
// emptied, before its next source (a new record is empty already).
void ClearStringTable(LanguageRecord& record);

// Sets the header to the value a new one has: zeros, then the signature and the version.
void ResetHeader(LanguageHeader& header);

// Places a new empty entry (Id 0, an empty Text) in the empty slot `number` (1 to 500) and returns
// it. When no memory can be had for it, operator new reports it (the new-handler, or else
// std::bad_alloc).
StringEntry& NewStringEntry(LanguageRecord& record, int number);

// Releases every entry, in ascending slot order, and empties each slot as it goes. Released
// entries stay with the record for NewStringEntry to use again; releasing never allocates.
void FreeStringTable(LanguageRecord& record);

}  // namespace mivota
