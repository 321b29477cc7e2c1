// Code page 437 and Unicode: 0x20 to 0x7E are ASCII, 0x80 to 0xFF the code page's characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mivota {

// The character of byte `c` in a converted text: control bytes (0x00 to 0x1F, 0x7F) stay the
// control characters they are.
char32_t Cp437ToUnicode(unsigned char c);

// The character shown for byte `c` on a terminal: like Cp437ToUnicode, but control bytes become
// their code page 437 glyphs (0x1B is U+2190), so that no text can send a control sequence.
char32_t Cp437Glyph(unsigned char c);

// The byte of `code_point` in a converted text, the reverse of Cp437ToUnicode; nothing for a
// character that code page 437 cannot hold.
std::optional<unsigned char> UnicodeToCp437(char32_t code_point);

// Decodes the UTF-8 sequence at `text[pos]` and moves `pos` past it. Nothing (and `pos`
// unchanged) when the bytes there are no well-formed sequence: a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate or a value above U+10FFFF.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos);

// Appends the UTF-8 encoding of `code_point` to `out`.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace mivota
