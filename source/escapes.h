// The escapes of string texts: "^" and a byte gives that byte upper-cased minus 0x40 (^G is 0x07),
// "#" and two hexadecimal digits gives the byte with that code (#0D is 0x0D).
#pragma once

#include <string_view>

#include "textutil/counted_string.h"

namespace mivota {

// `text` with its escapes expanded. The result never holds a 0x00 byte: an escape that gives 0x00
// adds nothing and a raw 0x00 is dropped. A "#" uses up the two bytes after it (fewer at the end
// of the text) whatever they are; a "^" that ends the text stays a "^".
Str255 ExpandEscapes(std::string_view text);

// Appends the expansion of `text` to `out`, as much of it as still fits: the same bytes as
// `out.Append(ExpandEscapes(text).view())`, without the intermediate text.
void ExpandEscapes(std::string_view text, Str255& out);

// The placeholder check and the escape expansion of a string line's text in one pass, for the
// texts that need no more: when every placeholder of `text` is sound, appends to `out` what
// CheckPlaceholders followed by ExpandEscapes would, and returns true. Returns false, leaving
// `out` at its length (the room beyond it may have changed), for a text that has to take the
// two steps one after the other: one with a placeholder fault, an escape that takes a "%", or a
// "%" in what is left once `out` is full.
[[nodiscard]] bool ExpandSoundText(std::string_view text, Str255& out);

}  // namespace mivota
