#include "source/keywords.h"

#include "textutil/textutil.h"

namespace mivota {

int LookupKeyword(std::string_view tag) {
  tag = tag.substr(0, 10);
  for (int i = 0; i < static_cast<int>(KeywordTable.size()); ++i) {
    if (KeywordTable[static_cast<std::size_t>(i)] == tag) return i;
  }
  return kNoKeyword;
}

void AssignKeyword(LanguageHeader& header, int index, std::string_view value) {
  const std::uint8_t first = value.empty() ? '"' : static_cast<std::uint8_t>(value.front());
  switch (index) {
    case 0:
      header.LangId.Assign(UpStr(value).view());
      break;
    case 1:
      header.ProgName.Assign(UpStr(value).view());
      break;
    case 2:
      header.BrackRight = first;
      break;
    case 3:
      header.BrackLeft = first;
      break;
    case 4:
      header.YesDef = first;
      break;
    case 5:
      header.NoDef = first;
      break;
    case 6:
      header.StopDef = first;
      break;
    case 7:
      header.YesNorm = first;
      break;
    case 8:
      header.NoNorm = first;
      break;
    case 9:
      header.StopNorm = first;
      break;
    case 10:
      header.Enter.Assign(value);
      break;
    default:
      break;
  }
}

}  // namespace mivota
