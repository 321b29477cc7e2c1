#include "langdata/language_file.h"

#include <cstring>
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
  // The size first, so that every byte is then written in place, once.
  std::size_t n = 0;
  std::size_t text_bytes = 0;
  for (const auto& slot : record.slots) {
    if (slot == nullptr) continue;
    ++n;
    text_bytes += slot->Text.size();
  }
  image.resize(kHeaderSize + kIndexEntrySize * n + text_bytes);
  const auto header = HeaderImage(record.header);
  std::memcpy(image.data(), header.data(), kHeaderSize);

  std::uint8_t* entry = image.data() + kHeaderSize;
  std::uint8_t* texts = entry + kIndexEntrySize * n;
  std::uint32_t offset = 0;
  for (const auto& slot : record.slots) {
    if (slot == nullptr) continue;
    if (offset > kMaxOffset) return Failure{Message::kFileTooLarge};
    const std::string_view text = slot->Text.view();
    entry[0] = static_cast<std::uint8_t>(slot->Id);
    entry[1] = static_cast<std::uint8_t>(slot->Id >> 8);
    entry[2] = static_cast<std::uint8_t>(offset);
    entry[3] = static_cast<std::uint8_t>(offset >> 8);
    entry[4] = static_cast<std::uint8_t>(text.size());
    if (!text.empty()) std::memcpy(texts + offset, text.data(), text.size());
    entry += kIndexEntrySize;
    offset += static_cast<std::uint32_t>(text.size());
  }
  return std::nullopt;
}

}  // namespace mivota
