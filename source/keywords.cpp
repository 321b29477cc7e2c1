#include "source/keywords.h"

#include <algorithm>
#include <cstring>

#include "textutil/textutil.h"

namespace mivota {

std::optional<Keyword> LookupKeyword(std::string_view tag) {
  tag = tag.substr(0, 10);
  for (const KeywordInfo& info : kKeywords) {
    if (info.tag == tag) return info.keyword;
  }
  return std::nullopt;
}

void AssignKeyword(LanguageHeader& header, Keyword keyword, std::string_view value) {
  const KeywordInfo& info = InfoOf(keyword);
  // The header is held in memory in the layout of the file (langdata/record.h checks every
  // member against it), so the table's field is where the bytes go.
  auto* field = reinterpret_cast<unsigned char*>(&header) + info.field.offset;
  if (!info.counted()) {
    *field = value.empty() ? '"' : static_cast<unsigned char>(value.front());
    return;
  }
  const std::size_t length = std::min(value.size(), info.capacity);
  if (length != 0) std::memmove(field + 1, value.data(), length);
  if (info.upper_cased) UpStrInPlace(reinterpret_cast<char*>(field + 1), length);
  field[0] = static_cast<unsigned char>(length);
}

}  // namespace mivota
