#include "langdata/language_file.h"

#include <string>

namespace mivota {
namespace {

bool IsPlainName(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace

bool IsPlainOutputName(const LanguageHeader& header) {
  return IsPlainName(header.ProgName.view()) && IsPlainName(header.LangId.view());
}

std::string OutputName(const LanguageHeader& header) {
  std::string name(header.ProgName.view());
  name += '.';
  name += header.LangId.view();
  return name;
}

std::size_t IndexEntryCount(const LanguageRecord& record) {
  std::size_t n = 0;
  for (const auto& slot : record.slots) n += slot != nullptr;
  return n;
}

std::optional<Failure> BuildLanguageFile(const LanguageRecord& record,
                                         std::vector<std::uint8_t>& image) {
  const std::size_t n = IndexEntryCount(record);
  image.clear();
  image.reserve(kHeaderSize + kIndexEntrySize * n + 255 * n);
  const auto header = HeaderImage(record.header);
  image.insert(image.end(), header.begin(), header.end());
  image.resize(kHeaderSize + kIndexEntrySize * n);

  std::size_t entry = kHeaderSize;
  std::uint32_t offset = 0;
  for (const auto& slot : record.slots) {
    if (slot == nullptr) continue;
    if (offset > kMaxOffset) return Failure{Message::kFileTooLarge};
    const std::string_view text = slot->Text.view();
    image[entry + 0] = static_cast<std::uint8_t>(slot->Id);
    image[entry + 1] = static_cast<std::uint8_t>(slot->Id >> 8);
    image[entry + 2] = static_cast<std::uint8_t>(offset);
    image[entry + 3] = static_cast<std::uint8_t>(offset >> 8);
    image[entry + 4] = static_cast<std::uint8_t>(text.size());
    image.insert(image.end(), text.begin(), text.end());
    entry += kIndexEntrySize;
    offset += static_cast<std::uint32_t>(text.size());
  }
  return std::nullopt;
}

}  // namespace mivota
