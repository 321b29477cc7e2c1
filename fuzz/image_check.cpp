/*
 * Checks a built language file image against the record it was built from, in two passes. The
 * first walks the raw bytes: header, index entries, then the texts laid end to end. The second
 * hands the same bytes to ReadLanguageFile and compares the parsed file with the record field by
 * field. Both go through the slots in number order and keep a running text offset, and the first
 * difference met is returned as a message, with "" meaning agreement. The byte walk has to come
 * first, because the second pass relies on the Id rule it establishes.
 */
#include "fuzz/image_check.h"

#include <string_view>
#include <utility>
#include <vector>

#include "langdata/language_file.h"
#include "mivota/langfile.h"

namespace mivota::fuzz {
namespace {

// Low byte first: the bytes 34 12 (hex) give 0x1234. Nothing is bounds-checked here, so callers
// test the image size before reading the header or the index.
std::uint16_t Le16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::string At(std::string_view what, std::size_t where) {
  return std::string(what) + " (at byte " + std::to_string(where) + ")";
}

// All N bytes of the room are compared, not just those within the length, so bytes left behind the
// end of a short string must survive the reading too.
template <std::size_t N>
std::string CheckCounted(const char* name, const CountedField<N>& parsed,
                         const CountedString<N>& recorded) {
  if (parsed.length != recorded.size()) {
    return std::string("the reader's ") + name + " length differs from the record's";
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (parsed.room[i] != static_cast<std::uint8_t>(recorded[i])) {
      return std::string("the reader's ") + name + " room byte " + std::to_string(i) +
             " differs from the record's";
    }
  }
  return "";
}

std::string CheckParsedHeader(const LanguageFileHeader& parsed, const LanguageHeader& recorded) {
  for (std::size_t i = 0; i < parsed.Signature.size(); ++i) {
    if (parsed.Signature[i] != static_cast<std::uint8_t>(recorded.Signature[i])) {
      return "the reader's Signature byte " + std::to_string(i) + " differs from the record's";
    }
  }
  // The record keeps the version as two bytes, low byte first, so they are joined before the
  // comparison.
  if (parsed.Version != (recorded.Version[0] | recorded.Version[1] << 8)) {
    return "the reader's Version differs from the record's";
  }
  if (auto diff = CheckCounted("ProgName", parsed.ProgName, recorded.ProgName); !diff.empty()) {
    return diff;
  }
  if (auto diff = CheckCounted("LangId", parsed.LangId, recorded.LangId); !diff.empty()) {
    return diff;
  }
  // The message below gives only a position in this list, counted from 0: field 3 is YesNorm.
  // Reordering the pairs changes what the number means.
  const std::pair<std::uint8_t, std::uint8_t> bytes[] = {
      {parsed.YesDef, recorded.YesDef},         {parsed.NoDef, recorded.NoDef},
      {parsed.StopDef, recorded.StopDef},       {parsed.YesNorm, recorded.YesNorm},
      {parsed.NoNorm, recorded.NoNorm},         {parsed.StopNorm, recorded.StopNorm},
      {parsed.BrackRight, recorded.BrackRight}, {parsed.BrackLeft, recorded.BrackLeft},
  };
  for (std::size_t i = 0; i < std::size(bytes); ++i) {
    if (bytes[i].first != bytes[i].second) {
      return "the reader's one-byte field " + std::to_string(i) + " (YesDef first) differs";
    }
  }
  if (auto diff = CheckCounted("Enter", parsed.Enter, recorded.Enter); !diff.empty()) return diff;
  for (std::size_t i = 0; i < parsed.Reserved.size(); ++i) {
    if (parsed.Reserved[i] != recorded.Reserved[i]) return "the reader's Reserved bytes differ";
  }
  if (parsed.Count != HeaderCount(recorded)) return "the reader's Count differs from the record's";
  return "";
}

// The entry of a slot as the reader must give it back; the key texts are cut at the 0x00 bytes
// here, independently of the reader's own split.
std::string CheckParsedEntry(const LanguageFileEntry& parsed, const StringEntry& slot,
                             std::size_t offset) {
  const std::string_view text = slot.Text.view();
  if (parsed.Id != slot.Id) return "the reader's Id differs from the slot's";
  if (parsed.Offset != offset) return "the reader's Offset differs from the chain";
  if (parsed.Length != text.size()) return "the reader's Length differs from the slot's text";
  if (parsed.Text != text) return "the reader's Text differs from the slot's";
  // Each 0x00 ends a key text, and what follows the last one is the line text. "A", 0x00, "B",
  // 0x00, "Go" gives the keys "A" and "B" and the line text "Go"; without a 0x00 there are no keys
  // and the whole text is the line text.
  std::vector<std::string_view> keys;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') {
      keys.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parsed.KeyTexts.size() != keys.size()) return "the reader finds another number of key texts";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (parsed.KeyTexts[i] != keys[i])
      return "the reader's key text " + std::to_string(i) + " differs";
  }
  if (parsed.LineText != text.substr(start)) return "the reader's LineText differs";
  return "";
}

// The image parsed by ReadLanguageFile: it must be accepted and say what the record says.
std::string CheckParseAgreesWithRecord(std::span<const std::uint8_t> image,
                                       const LanguageRecord& record) {
  LanguageFile file;
  if (const auto error = ReadLanguageFile(image, file)) {
    return "the reader refuses a built image at byte " + std::to_string(error->offset) + ": " +
           error->message;
  }
  if (auto diff = CheckParsedHeader(file.header(), record.header); !diff.empty()) return diff;
  const auto& entries = file.entries();
  // Empty slots have no index entry, so k advances only on occupied ones: with slots 2 and 5
  // filled, they are entries 0 and 1.
  std::size_t k = 0;
  std::size_t offset = 0;
  for (int number = 1; number <= kMaxStringNumber; ++number) {
    const auto& slot = record.slots[static_cast<std::size_t>(number)];
    const LanguageFileEntry* found = file.Find(static_cast<std::uint16_t>(number));
    // A slot with Id 0 still takes up an entry and text space, but must not be found under its
    // number. This test stands before the skip of empty slots so that it covers them as well.
    if (slot == nullptr || slot->Id == 0) {
      if (found != nullptr) return "the reader finds string " + std::to_string(number);
    }
    if (slot == nullptr) continue;
    if (k == entries.size()) return "the reader has fewer entries than the record has slots";
    if (auto diff = CheckParsedEntry(entries[k], *slot, offset); !diff.empty()) {
      return At(diff + " in index entry " + std::to_string(k), kHeaderSize + kIndexEntrySize * k);
    }
    // Addresses are compared, not contents: Find must return the very element of entries(). That
    // is a fair demand because an Id other than 0 equals its slot number and so occurs once.
    if (slot->Id != 0 && found != &entries[k]) {
      return "the reader's Find(" + std::to_string(number) + ") misses its entry";
    }
    offset += slot->Text.size();
    ++k;
  }
  if (k != entries.size()) return "the reader has more entries than the record has slots";
  if (file.Find(0) != nullptr) return "the reader finds string 0";
  return "";
}

}  // namespace

std::string CheckImageAgreesWithRecord(std::span<const std::uint8_t> image,
                                       const LanguageRecord& record) {
  // The layout is walked by hand here, independently of the writer's loop.
  if (image.size() < kHeaderSize) return "image shorter than the header";
  const auto header = HeaderImage(record.header);
  for (std::size_t i = 0; i < kHeaderSize; ++i) {
    if (image[i] != header[i]) return At("header byte differs from the record", i);
  }
  // The header already equals the record's, but both could be wrong alike, so the signature,
  // version and reserved bytes are also held against fixed values.
  if (std::string_view(reinterpret_cast<const char*>(image.data()), kSignature.size()) !=
      kSignature) {
    return "signature damaged";
  }
  if (Le16(image, 32) != kVersion) return "version damaged";
  for (std::size_t i = 66; i < 76; ++i) {
    if (image[i] != 0) return At("reserved byte not zero", i);
  }

  // The occupied slots are counted first, since the text area begins right after the index and its
  // place depends on their number.
  std::size_t n = 0;
  for (int number = 1; number <= kMaxStringNumber; ++number) {
    const auto& slot = record.slots[static_cast<std::size_t>(number)];
    if (slot == nullptr) continue;
    if (slot->Id != 0 && slot->Id != number) {
      return "slot " + std::to_string(number) + " holds Id " + std::to_string(slot->Id);
    }
    ++n;
  }
  // The loops start at 1, so an entry in slot 0 would otherwise go unnoticed.
  if (record.slots[0] != nullptr) return "slot 0 is occupied";
  const std::size_t text_area = kHeaderSize + kIndexEntrySize * n;
  if (image.size() < text_area) return "image shorter than its index";

  std::size_t entry = kHeaderSize;
  std::size_t offset = 0;
  for (int number = 1; number <= kMaxStringNumber; ++number) {
    const auto& slot = record.slots[static_cast<std::size_t>(number)];
    if (slot == nullptr) continue;
    const std::string_view text = slot->Text.view();
    if (Le16(image, entry) != slot->Id) return At("index Id differs from the slot's", entry);
    // Each offset is the sum of the text lengths before it: texts of 5, 0 and 7 bytes start at 0,
    // 5 and 5. The sum is not cut to 16 bits, so a text starting beyond 65,535 cannot match its
    // two-byte field.
    if (Le16(image, entry + 2) != offset) return At("index Offset breaks the chain", entry);
    if (image[entry + 4] != text.size()) return At("index Length differs from the text", entry);
    // Must precede the view below, which would otherwise reach past the end of the image.
    if (text_area + offset + text.size() > image.size()) return At("text beyond the image", entry);
    const std::string_view stored(reinterpret_cast<const char*>(image.data()) + text_area + offset,
                                  text.size());
    if (stored != text) return At("stored text differs from the slot's", text_area + offset);
    entry += kIndexEntrySize;
    offset += text.size();
  }
  if (text_area + offset != image.size()) return "bytes behind the last text";
  return CheckParseAgreesWithRecord(image, record);
}

}  // namespace mivota::fuzz
