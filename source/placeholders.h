// The "%" placeholders of string texts: "%" and one identifier byte, E, L, N, R, S or Y in either
// case. There is no way to write a literal "%".
#pragma once

#include <cstdint>
#include <optional>

#include "langdata/failure.h"

namespace mivota {

// Checks every placeholder of `text` and rewrites the identifiers e, l and r to upper case (n, s
// and y stay as written). On the first fault returns "Missing argument in line #" (a "%" ends the
// text) or "Unknown indentifier in line #" with `line_no` and the caret report: the text as the
// scan left it and the position of the "%".
[[nodiscard]] std::optional<Failure> CheckPlaceholders(Str255& text, std::uint16_t line_no);

}  // namespace mivota
