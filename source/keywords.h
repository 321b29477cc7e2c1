// The eleven header keywords and what their lines set in the language header.
#pragma once

#include <array>
#include <string_view>

#include "langdata/record.h"

namespace mivota {

inline constexpr int kNoKeyword = 11;

// Each entry is at most ten bytes, the length a tag is cut to before the lookup; "BRACKRIGHT"
// fills all ten and has no colon, so any tag that begins with it matches.
inline constexpr std::array<std::string_view, 11> KeywordTable = {
    "LANGID:",  "PROGNAME:", "BRACKRIGHT", "BRACKLEFT:", "YESDEF:", "NODEF:",
    "STOPDEF:", "YESNORM:",  "NONORM:",    "STOPNORM:",  "ENTER:",
};

// The index (0 to 10) of the entry equal, byte for byte, to the first ten bytes of `tag`, or
// kNoKeyword. The tag is expected upper-cased already.
int LookupKeyword(std::string_view tag);

// Sets the header field of keyword `index` (0 to 10) from a keyword line's value: LangId and
// ProgName upper-cased and cut to 3 and 8 bytes, Enter cut to 10, each one-byte setting the first
// byte of the value or 0x22 for an empty value.
void AssignKeyword(LanguageHeader& header, int index, std::string_view value);

}  // namespace mivota
