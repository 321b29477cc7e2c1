// The escapes of string texts: "^" and a byte gives that byte upper-cased minus 0x40 (^G is 0x07),
// "#" and two hexadecimal digits gives the byte with that code (#0D is 0x0D).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "textutil/counted_string.h"
#include "textutil/textutil.h"

namespace mivota {

// One step of the expansion at `text[at]`: the byte it gives (0x00 when it adds nothing) and the
// number of bytes it uses up, the mark and the bytes it takes.
struct EscapeStep {
  unsigned char produced;
  std::size_t used;
};

// "^" takes the byte after it and gives it upper-cased minus 0x40, modulo 256; a "^" that ends the
// text is an ordinary byte. "#" takes the two bytes after it (fewer at the end of the text),
// whatever they are, and gives the low 8 bits of StrToInt of "$" and them. Every other byte, a
// raw 0x00 included, gives itself.
[[gnu::always_inline]] inline EscapeStep ExpandStep(std::string_view text, std::size_t at) {
  const char c = text[at];
  const std::size_t after = text.size() - at - 1;
  if (c == '^' && after != 0) {
    const unsigned char next = UpCaseChar(static_cast<unsigned char>(text[at + 1]));
    return {static_cast<unsigned char>(next - 0x40), 2};
  }
  if (c == '#') {
    const std::size_t taken = std::min<std::size_t>(2, after);
    char number[3] = {'$'};
    std::copy_n(text.data() + at + 1, taken, number + 1);
    return {static_cast<unsigned char>(StrToInt({number, taken + 1})), 1 + taken};
  }
  return {static_cast<unsigned char>(c), 1};
}

// `text` with its escapes expanded. The result never holds a 0x00 byte: an escape that gives 0x00
// adds nothing and a raw 0x00 is dropped.
Str255 ExpandEscapes(std::string_view text);

// Appends the expansion of `text` to `out`, as much of it as still fits: the same bytes as
// `out.Append(ExpandEscapes(text).view())`, without the intermediate text.
void ExpandEscapes(std::string_view text, Str255& out);

}  // namespace mivota
