// The convert fuzz target: bytes converted as `mivota convert` converts them, both ways.
#pragma once

#include <string>
#include <string_view>

namespace mivota::fuzz {

// Converts `bytes` to UTF-8 and, as UTF-8, to code page 437, each in one block and in blocks cut
// at places that depend on the input. Returns "" when the outcome is consistent, else what is
// wrong:
//  - the blocks change nothing: the same bytes, the same problems;
//  - code page 437 to UTF-8 and back gives the bytes again, line ends made CR LF: exactly the
//    bytes for a source whose lines all end in CR LF;
//  - UTF-8 converts exactly when it is made of the characters of code page 437 (as their UTF-8,
//    after a byte order mark, with any line ends); an input that does not is an error, and one
//    that does converts to what it says, line ends made CR LF;
//  - a problem names a line and a column of the input.
std::string CheckConvert(std::string_view bytes);

}  // namespace mivota::fuzz
