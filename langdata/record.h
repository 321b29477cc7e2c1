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
  // emptied by ClearStringTable and FreeStringTable alone, which keep `occupied` with them. The
  // entries they point to belong to `pool`.
  std::array<StringEntry*, kMaxStringNumber + 1> slots{};
  // Bit i % 64 of word i / 64 is set while slot i holds an entry: the occupied slots in ascending
  // order without a look at the empty ones.
  std::array<std::uint64_t, kMaxStringNumber / 64 + 1> occupied{};

  // Every entry the record has made, each made the first time a source needs one more and kept
  // for the sources after it: a record reused over a batch allocates no more entries in all than
  // the batch's largest source uses. The first `used` of them are in slots.
  struct EntryPool {
    std::array<std::unique_ptr<StringEntry>, kMaxStringNumber + 1> entries;  // one a slot
    std::size_t made = 0;
    std::size_t used = 0;
  };
  EntryPool pool;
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

// Empties every slot, as FreeStringTable does. Only a table that holds entries has work to do:
// on a new record, or one that FreeStringTable emptied, before its next source, it has none.
void ClearStringTable(LanguageRecord& record);

// Sets the header to the value a new one has: zeros, then the signature and the version.
void ResetHeader(LanguageHeader& header);

// Makes the pool's next entry, empty (Id 0, an empty Text), and returns it; `used` is left to
// the caller. When no memory can be had for it, operator new reports it (the new-handler, or
// else std::bad_alloc).
StringEntry& MakeStringEntry(LanguageRecord::EntryPool& pool);

// Places an empty entry (Id 0, an empty Text) in slot `number` (1 to 500) and returns it: the
// next one of the pool, made when the pool has none left. A slot that holds an entry already
// keeps it, emptied. Inline: every string number of a source takes one.
inline StringEntry& NewStringEntry(LanguageRecord& record, int number) {
  const auto n = static_cast<std::size_t>(number);
  StringEntry*& slot = record.slots[n];
  auto& pool = record.pool;
  if (slot == nullptr) {
    slot = pool.used < pool.made ? pool.entries[pool.used].get() : &MakeStringEntry(pool);
    ++pool.used;
    record.occupied[n / 64] |= std::uint64_t{1} << (n % 64);
  }
  // The room beyond the length is never read, so it is not cleared again (clearing its 258
  // bytes was most of the cost of an entry in perf).
  slot->Id = 0;
  slot->Text.SetLength(0);
  return *slot;
}

// Empties every slot; the entries go back to the pool, for the next source. Needs no memory.
void FreeStringTable(LanguageRecord& record);

}  // namespace mivota
