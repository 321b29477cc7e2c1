// What a translated text changes that it should keep of its base text: the punctuation at its
// end, the spaces at its ends and in a row, its line breaks and other control bytes, its numbers
// and brackets, its length, and a text left as the base's. Pure functions over the bytes a part
// means (code page 437, escapes expanded, as the compiler stores them).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/check/finding.h"

namespace mivota::tool {

// One way in which a translation differs from its base; `text` says how, in UTF-8, without the
// string's number or the base's place, which the caller adds.
struct Difference {
  FindingCode code;
  std::string text;
};

// The differences of the translated text `text` from `base`, in the order of the codes.
std::vector<Difference> CompareTexts(std::string_view text, std::string_view base);

// The differences of a string's `key_lines` from the base string's number of key lines: another
// number of them, or a key byte that stands twice among their `keys` (upper-cased, as stored).
std::vector<Difference> CompareKeys(const std::vector<std::string>& keys, std::size_t key_lines,
                                    std::size_t base_keys);

}  // namespace mivota::tool
