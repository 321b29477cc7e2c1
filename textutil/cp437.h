// Code page 437 and Unicode: 0x20 to 0x7E are ASCII, 0x80 to 0xFF the code page's characters.
#pragma once

#include <string>

namespace mivota {

// The character of byte `c` in a converted text: control bytes (0x00 to 0x1F, 0x7F) stay the
// control characters they are.
char32_t Cp437ToUnicode(unsigned char c);

// The character shown for byte `c` on a terminal: like Cp437ToUnicode, but control bytes become
// their code page 437 glyphs (0x1B is U+2190), so that no text can send a control sequence.
char32_t Cp437Glyph(unsigned char c);

// Appends the UTF-8 encoding of `code_point` to `out`.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace mivota
