// The eleven header keywords and what their lines set in the language header: one table that the
// reader, `mivota check` and `mivota dump` all take them from.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "langdata/layout.h"
#include "langdata/record.h"

namespace mivota {

// In the order of their fields in the header.
enum class Keyword {
  kProgName,
  kLangId,
  kYesDef,
  kNoDef,
  kStopDef,
  kYesNorm,
  kNoNorm,
  kStopNorm,
  kBrackRight,
  kBrackLeft,
  kEnter,
};

struct KeywordInfo {
  Keyword keyword;
  // As a tag must read, upper-cased, to match: at most ten bytes, the length a tag is cut to
  // before the lookup. "BRACKRIGHT" fills all ten and has no colon, so any tag that begins with
  // it matches.
  std::string_view tag;
  std::string_view field_name;  // of the header field it sets: "ProgName"
  LayoutField field;            // where that field lies in the header
  // How many bytes of the value the field keeps: the room of a counted field (a length byte and
  // that room), or 1 for a one-byte setting, which takes the first byte of the value (0x22 for
  // an empty value).
  std::size_t capacity;
  bool upper_cased;  // the value is upper-cased before it is stored

  constexpr bool counted() const { return field.size > 1; }
};

inline constexpr std::array<KeywordInfo, 11> kKeywords = {{
    {Keyword::kProgName, "PROGNAME:", "ProgName", kHeaderProgName, kProgNameRoom, true},
    {Keyword::kLangId, "LANGID:", "LangId", kHeaderLangId, kLangIdRoom, true},
    {Keyword::kYesDef, "YESDEF:", "YesDef", kHeaderYesDef, 1, false},
    {Keyword::kNoDef, "NODEF:", "NoDef", kHeaderNoDef, 1, false},
    {Keyword::kStopDef, "STOPDEF:", "StopDef", kHeaderStopDef, 1, false},
    {Keyword::kYesNorm, "YESNORM:", "YesNorm", kHeaderYesNorm, 1, false},
    {Keyword::kNoNorm, "NONORM:", "NoNorm", kHeaderNoNorm, 1, false},
    {Keyword::kStopNorm, "STOPNORM:", "StopNorm", kHeaderStopNorm, 1, false},
    {Keyword::kBrackRight, "BRACKRIGHT", "BrackRight", kHeaderBrackRight, 1, false},
    {Keyword::kBrackLeft, "BRACKLEFT:", "BrackLeft", kHeaderBrackLeft, 1, false},
    {Keyword::kEnter, "ENTER:", "Enter", kHeaderEnter, kEnterRoom, false},
}};

namespace keyword_check {

constexpr bool Consistent() {
  for (std::size_t i = 0; i < kKeywords.size(); ++i) {
    const KeywordInfo& k = kKeywords[i];
    if (static_cast<std::size_t>(k.keyword) != i || k.tag.size() > 10) return false;
    if (k.capacity != (k.counted() ? k.field.size - 1 : 1)) return false;
    if (i > 0 && k.field.offset <= kKeywords[i - 1].field.offset) return false;
  }
  return true;
}

}  // namespace keyword_check

static_assert(keyword_check::Consistent(),
              "each keyword stands at its own index, in header order, its capacity its field's");

inline constexpr const KeywordInfo& InfoOf(Keyword keyword) {
  return kKeywords[static_cast<std::size_t>(keyword)];
}

// The keyword whose tag equals, byte for byte, the first ten bytes of `tag`; nothing for any
// other tag. The tag is expected upper-cased already.
std::optional<Keyword> LookupKeyword(std::string_view tag);

// Sets the header field of `keyword` from a keyword line's value, as its table entry says: cut
// to its capacity and upper-cased where it is, or for a one-byte setting the first byte of the
// value (0x22 for an empty value). Room bytes beyond a shorter value keep what was there.
void AssignKeyword(LanguageHeader& header, Keyword keyword, std::string_view value);

}  // namespace mivota
