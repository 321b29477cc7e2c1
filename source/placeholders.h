// The "%" placeholders of string texts: "%" and one identifier byte, E, L, N, R, S or Y in either
// case. There is no way to write a literal "%".
#pragma once

#include <cstdint>
#include <optional>

#include "langdata/failure.h"

namespace mivota {

// Whether `c` may follow a "%": E, L, N, R, S or Y in either case. No other code page 437 byte
// upper-cases to one of these six, so these twelve are exactly the accepted ones.
constexpr bool IsPlaceholderIdentifier(unsigned char c) {
  switch (c) {
    case 'E':
    case 'L':
    case 'N':
    case 'R':
    case 'S':
    case 'Y':
    case 'e':
    case 'l':
    case 'n':
    case 'r':
    case 's':
    case 'y':
      return true;
    default:
      return false;
  }
}

// Checks every placeholder of `text` and rewrites the identifiers e, l and r to upper case (n, s
// and y stay as written). On the first fault returns "Missing argument in line #" (a "%" ends the
// text) or "Unknown indentifier in line #" with `line_no` and the caret report: the text as the
// scan left it and the position of the "%".
[[nodiscard]] std::optional<Failure> CheckPlaceholders(Str255& text, std::uint16_t line_no);

}  // namespace mivota
