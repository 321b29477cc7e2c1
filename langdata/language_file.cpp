#include "langdata/language_file.h"

#include <bit>
#include <cstring>
#include <string>

namespace mivota {
namespace {

// Copies a text of at most 255 bytes in pieces of fixed size, the last one overlapping the one
// before: for texts this short, cheaper than the string instruction (rep movsq) that the compiler
// makes of a memcpy of bounded size, which perf showed at a fifth of the image's cost.
void CopyText(std::uint8_t* to, std::string_view text) {
  const char* from = text.data();
  const std::size_t n = text.size();
  if (n >= 16) {
    for (std::size_t k = 0; k + 16 < n; k += 16) std::memcpy(to + k, from + k, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n != 0) {
    to[0] = static_cast<std::uint8_t>(from[0]);
    to[n / 2] = static_cast<std::uint8_t>(from[n / 2]);
    to[n - 1] = static_cast<std::uint8_t>(from[n - 1]);
  }
}

}  // namespace

std::optional<OutputNameFault> FindOutputNameFault(std::string_view prog_name,
                                                   std::string_view lang_id) {
  auto holds = [&](char c) {
    return prog_name.find(c) != std::string_view::npos || lang_id.find(c) != std::string_view::npos;
  };
  if (holds('/')) return OutputNameFault::kSlash;
  if (holds('\0')) return OutputNameFault::kZeroByte;
  if (prog_name.empty()) return OutputNameFault::kEmptyProgName;
  if (prog_name.front() == '.') return OutputNameFault::kLeadingDot;
  return std::nullopt;
}

std::optional<OutputNameFault> FindOutputNameFault(const LanguageHeader& header) {
  return FindOutputNameFault(header.ProgName.view(), header.LangId.view());
}

std::string_view Describe(OutputNameFault fault) {
  switch (fault) {
    case OutputNameFault::kSlash:
      return "holds a '/'";
    case OutputNameFault::kZeroByte:
      return "holds a 0x00 byte";
    case OutputNameFault::kEmptyProgName:
      return "begins with '.', as the program name is empty";
    case OutputNameFault::kLeadingDot:
      return "begins with '.', a hidden file";
  }
  return "";
}

std::string OutputName(const LanguageHeader& header) {
  std::string name(header.ProgName.view());
  name += '.';
  name += header.LangId.view();
  return name;
}

std::size_t IndexEntryCount(const LanguageRecord& record) {
  std::size_t n = 0;
  for (const std::uint64_t bits : record.occupied)
    n += static_cast<std::size_t>(std::popcount(bits));
  return n;
}

std::optional<Failure> BuildLanguageFile(const LanguageRecord& record,
                                         std::vector<std::uint8_t>& image) {
  // The size first, so that every byte is then written in place, once.
  const std::size_t n = IndexEntryCount(record);
  std::size_t text_bytes = 0;
  ForEachEntry(record,
               [&](std::size_t, const StringEntry& entry) { text_bytes += entry.Text.size(); });
  image.resize(kHeaderSize + kIndexEntrySize * n + text_bytes);
  const auto header = HeaderImage(record.header);
  std::memcpy(image.data(), header.data(), kHeaderSize);

  std::uint8_t* entry = image.data() + kHeaderSize;
  std::uint8_t* texts = entry + kIndexEntrySize * n;
  std::uint32_t offset = 0;
  bool too_large = false;
  ForEachEntry(record, [&](std::size_t, const StringEntry& slot) {
    if (offset > kMaxOffset) too_large = true;
    if (too_large) return;
    const std::string_view text = slot.Text.view();
    entry[0] = static_cast<std::uint8_t>(slot.Id);
    entry[1] = static_cast<std::uint8_t>(slot.Id >> 8);
    entry[2] = static_cast<std::uint8_t>(offset);
    entry[3] = static_cast<std::uint8_t>(offset >> 8);
    entry[4] = static_cast<std::uint8_t>(text.size());
    CopyText(texts + offset, text);
    entry += kIndexEntrySize;
    offset += static_cast<std::uint32_t>(text.size());
  });
  if (too_large) return Failure{Message::kFileTooLarge};
  return std::nullopt;
}

}  // namespace mivota
