#include "source/escapes.h"

#include <algorithm>

#include "textutil/textutil.h"

namespace mivota {
namespace {

// Bytes that are not copied as they are: the two escape marks and a raw 0x00, which is dropped.
bool IsSpecial(char c) { return c == '^' || c == '#' || c == '\0'; }

}  // namespace

Str255 ExpandEscapes(std::string_view text) {
  Str255 result;
  ExpandEscapes(text, result);
  return result;
}

void ExpandEscapes(std::string_view text, Str255& result) {
  std::size_t i = 0;
  while (i < text.size() && result.size() < Str255::kCapacity) {
    // Most of a text is plain bytes: copy each run of them at once.
    std::size_t plain = i;
    while (plain < text.size() && !IsSpecial(text[plain])) ++plain;
    result.Append(text.substr(i, plain - i));
    i = plain;
    if (i == text.size()) break;

    unsigned char produced;
    const char c = text[i];
    if (c == '^' && i + 1 < text.size()) {
      produced =
          static_cast<unsigned char>(UpCaseChar(static_cast<unsigned char>(text[i + 1])) - 0x40);
      i += 2;
    } else if (c == '#') {
      const std::size_t taken = std::min<std::size_t>(2, text.size() - i - 1);
      char number[3] = {'$'};
      std::copy_n(text.data() + i + 1, taken, number + 1);
      produced = static_cast<unsigned char>(StrToInt({number, taken + 1}));
      i += 1 + taken;
    } else {
      produced = static_cast<unsigned char>(c);
      ++i;
    }
    if (produced != 0) result.PushBack(static_cast<char>(produced));
  }
}

}  // namespace mivota
