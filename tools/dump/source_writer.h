// Turning a language file back into a language source: the source that mivotac compiles into
// exactly the same bytes, or, where no source can, the nearest one and what would differ.
//
// What cannot come back: a byte that no keyword line can hold (0x0D ends a line, 0x1A ends the
// source, and keyword values know no escapes), a lower-case letter in ProgName or LangId (their
// values are upper-cased) or in a key text (key texts are upper-cased after their escapes), an
// entry with Id 0 whose text does not end in a 0x00 (only key lines touch it; the one exception
// is a text of 255 bytes, whose last key line was cut), a key text too long for one source
// line, an entry with Id 0 that finds no free string number between its neighbours, a Count
// other than 0 in a file without an entry of non-zero Id, and a ProgName or LangId that gives no
// plain output name (a "/" or a 0x00, or the names "." and "..").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mivota/langfile.h"

namespace mivota::dump {

struct DumpedSource {
  std::string source;  // code page 437, CR LF line ends
  // Empty when mivotac compiles `source` into exactly the file; otherwise one line for each
  // thing that would differ.
  std::vector<std::string> differences;
};

// The source of `file`, whose bytes are `image`. The source is compiled again in memory and
// compared with `image`, so an empty `differences` is a checked promise.
DumpedSource WriteSource(const LanguageFile& file, std::span<const std::uint8_t> image);

// `bytes` (the meaning of a text: escapes expanded, no 0x00) written the way a text line of the
// source writes them: printable code page 437 and the tab raw, other control bytes as "^" and a
// capital (0x7F as "^" and 0xBF), "#" as #23, "^" as "^" and 0x9E unless it ends the text, "%"
// as #25 unless an identifier that the placeholder check leaves as it is follows it; a 0x00 (which
// only a keyword value holds) as "^@". Expanding the escapes of the result gives `bytes` back
// (the 0x00 dropped), and it holds no CR, LF or 0x1A.
std::string EncodeText(std::string_view bytes);

// The values of the text lines of string `number` that give the text `bytes` (a meaning, as
// above): as few lines as hold it within the 255 bytes the compiler reads of a line, each value
// EncodeText of its piece, so that no line ends inside an escape and joining what the lines mean
// gives `bytes`. One empty value for an empty text.
std::vector<std::string> EncodeTextLines(int number, std::string_view bytes);

// The value of a key line of string `number` that gives the key text `bytes` (upper-cased, as
// the compiler stores it): EncodeText of it, or where that does not fit the line, the same with
// its control bytes raw (but 0x0D and 0x1A); nothing when neither fits.
std::optional<std::string> EncodeKeyLine(int number, std::string_view bytes);

// Compiles `source` as mivotac would, in memory. On success returns nothing and fills `image`;
// otherwise the compiler's message line (without the message mark). The output name is checked
// as the compiler checks it before writing.
std::optional<std::string> CompileSource(std::string_view source, std::vector<std::uint8_t>& image);

// The JSON form of `file`, whose bytes are `image`: header fields, entries with Id, key texts
// and text, each text both as characters (code page 437 decoded to Unicode) and as hex, and
// `differences`.
std::string WriteJson(const LanguageFile& file, std::span<const std::uint8_t> image,
                      const std::vector<std::string>& differences);

}  // namespace mivota::dump
