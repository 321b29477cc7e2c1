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

TextArea MeasureTextArea(const LanguageRecord& record) {
  TextArea area;
  ForEachEntry(record, [&](std::size_t number, const StringEntry& entry) {
    if (area.size > kMaxOffset && !area.beyond_limit) area.beyond_limit = {number, area.size};
    area.size += entry.Text.size();
  });
  return area;
}

std::optional<Failure> BuildLanguageFile(const LanguageRecord& record,
                                         std::vector<std::uint8_t>& image) {
  // The size first, so that every byte is then written in place, once.
  const TextArea area = MeasureTextArea(record);
  if (area.beyond_limit) {
    image.clear();
    return Failure{Message::kFileTooLarge};
  }
  const std::size_t n = IndexEntryCount(record);
  image.resize(TextAreaAt(n) + area.size);
  const auto header = HeaderImage(record.header);
  std::memcpy(image.data(), header.data(), kHeaderSize);

  std::uint8_t* entry = image.data() + IndexEntryAt(0);
  std::uint8_t* texts = image.data() + TextAreaAt(n);
  std::size_t offset = 0;  // at most kMaxOffset wherever a text begins, as measured
  ForEachEntry(record, [&](std::size_t, const StringEntry& slot) {
    const std::string_view text = slot.Text.view();
    StoreLe16(entry + kEntryId.offset, slot.Id);
    StoreLe16(entry + kEntryOffset.offset, static_cast<std::uint16_t>(offset));
    entry[kEntryLength.offset] = static_cast<std::uint8_t>(text.size());
    // Most texts are short: one copy of 64 bytes, whatever their length, where the bytes beyond
    // the text still lie in the text area (the texts after it overwrite them), costs less than
    // the branches on the length that would mispredict (perf).
    if (text.size() <= 64 && offset + 64 <= area.size) {
      std::memcpy(texts + offset, slot.Text.data(), 64);  // from its room of 255 bytes
    } else {
      CopyText(texts + offset, text);
    }
    entry += kIndexEntrySize;
    offset += text.size();
  });
  return std::nullopt;
}

}  // namespace mivota
