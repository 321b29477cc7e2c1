#include "langdata/record.h"

#include <cstring>
#include <type_traits>

namespace mivota {

static_assert(std::is_trivially_copyable_v<LanguageHeader>);

std::array<std::uint8_t, kHeaderSize> HeaderImage(const LanguageHeader& header) {
  std::array<std::uint8_t, kHeaderSize> image;
  std::memcpy(image.data(), &header, kHeaderSize);
  return image;
}

void ClearStringTable(LanguageRecord& record) {
  for (auto& slot : record.slots) slot = nullptr;
  record.occupied.fill(0);
}

void ResetHeader(LanguageHeader& header) { header = LanguageHeader{}; }

StringEntry& NewStringEntry(LanguageRecord& record, int number) {
  auto& slot = record.slots[static_cast<std::size_t>(number)];
  auto& spare = record.spare;
  if (spare.count != 0) {
    slot = std::move(spare.entries[--spare.count]);
    // Empty as a new one; the room beyond the length is never read, so it is not cleared again
    // (clearing its 258 bytes was most of this call in perf).
    slot->Id = 0;
    slot->Text.SetLength(0);
  } else {
    slot = std::make_unique<StringEntry>();
  }
  record.occupied[static_cast<std::size_t>(number) / 64] |= std::uint64_t{1} << (number % 64);
  return *slot;
}

void FreeStringTable(LanguageRecord& record) {
  auto& spare = record.spare;
  // Only the occupied slots: a loop over all 501 mispredicted at every other slot (perf).
  ForEachEntry(record, [&](std::size_t number, const StringEntry&) {
    auto& slot = record.slots[number];
    if (spare.count < spare.entries.size()) {
      spare.entries[spare.count++] = std::move(slot);
    } else {
      slot.reset();
    }
  });
  record.occupied.fill(0);
}

}  // namespace mivota
