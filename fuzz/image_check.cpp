#include "fuzz/image_check.h"

#include <string_view>

#include "langdata/language_file.h"

namespace mivota::fuzz {
namespace {

std::uint16_t Le16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::string At(std::string_view what, std::size_t where) {
  return std::string(what) + " (at byte " + std::to_string(where) + ")";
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
  if (std::string_view(reinterpret_cast<const char*>(image.data()), kSignature.size()) !=
      kSignature) {
    return "signature damaged";
  }
  if (Le16(image, 32) != kVersion) return "version damaged";
  for (std::size_t i = 66; i < 76; ++i) {
    if (image[i] != 0) return At("reserved byte not zero", i);
  }

  std::size_t n = 0;
  for (int number = 1; number <= kMaxStringNumber; ++number) {
    const auto& slot = record.slots[static_cast<std::size_t>(number)];
    if (slot == nullptr) continue;
    if (slot->Id != 0 && slot->Id != number) {
      return "slot " + std::to_string(number) + " holds Id " + std::to_string(slot->Id);
    }
    ++n;
  }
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
    if (Le16(image, entry + 2) != offset) return At("index Offset breaks the chain", entry);
    if (image[entry + 4] != text.size()) return At("index Length differs from the text", entry);
    if (text_area + offset + text.size() > image.size()) return At("text beyond the image", entry);
    const std::string_view stored(reinterpret_cast<const char*>(image.data()) + text_area + offset,
                                  text.size());
    if (stored != text) return At("stored text differs from the slot's", text_area + offset);
    entry += kIndexEntrySize;
    offset += text.size();
  }
  if (text_area + offset != image.size()) return "bytes behind the last text";
  return "";
}

}  // namespace mivota::fuzz
