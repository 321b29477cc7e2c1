// Numbered string lines: a tag of a string number (1 to 500) and a terminator, ":" (or any byte
// but "+") for a text line and "+" for a key line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "langdata/failure.h"
#include "langdata/record.h"

namespace mivota {

// Merges one string line into `record`: its tag (upper-cased, at most ten bytes) and its value,
// which the placeholder check may change in place. A text line appends its expanded text to the
// entry, sets its Id and adds one to Count; a key line puts its expanded, upper-cased text and a
// 0x00 in front. Texts keep their first 255 bytes. Fails with "Unrecognised info on line #" for a
// tag that does not begin with a digit, "Illegal StringTag in line #" for a number that is 0,
// above 500 or no number, or the placeholder fault; the entry is created before the text is
// examined.
[[nodiscard]] std::optional<Failure> HandleStringLine(std::string_view tag, Str255& text,
                                                      std::uint16_t line_no,
                                                      LanguageRecord& record);

}  // namespace mivota
