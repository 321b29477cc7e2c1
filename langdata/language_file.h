// The language file: the compiler's output, one per source.
//
// Layout (all numbers unsigned little-endian, regions back to back, nothing behind them):
//
//   byte 0          header, 78 bytes
//                     0  32  Signature  "Quorbantech language file v1.10" and 0x1A
//                    32   2  Version    0x0110
//                    34   9  ProgName   length byte and 8 bytes of room
//                    43   4  LangId     length byte and 3 bytes of room
//                    47   8  YesDef NoDef StopDef YesNorm NoNorm StopNorm BrackRight BrackLeft
//                    55  11  Enter      length byte and 10 bytes of room
//                    66  10  Reserved   zero
//                    76   2  Count      accepted text lines, modulo 65,536
//   byte 78         index, n entries of 5 bytes, one per occupied slot in ascending slot order
//                     0   2  Id         the string number; 0 for a slot only key lines touched
//                     2   2  Offset     start of the text, from the start of the text area
//                     4   1  Length     0 to 255
//   byte 78 + 5n    text area: the texts of the entries in index order, one after the other
//
// The first Offset is 0 and every later one is the previous Offset plus the previous Length, so
// the index chains its texts exactly to the end of the file. n is stored nowhere. A text holds
// its key texts, each ended by a 0x00, then the text of its text lines.
//
// ReadLanguageFile (include/mivota/langfile.h) parses an image back and checks this layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "langdata/failure.h"
#include "langdata/record.h"

namespace mivota {

inline constexpr std::size_t kIndexEntrySize = 5;
inline constexpr std::uint32_t kMaxOffset = 65535;

// Why `<ProgName>.<LangId>` cannot name a language file. A "/" would lead out of the source
// directory and a 0x00 would cut the name short; a name that begins with "." is a hidden file
// (and one that DOS cannot create), which an empty ProgName gives too (a source without a
// PROGNAME: line, or with LF line ends, which reads as one line).
enum class OutputNameFault { kSlash, kZeroByte, kEmptyProgName, kLeadingDot };

// The first fault of the output name made of `prog_name` and `lang_id` (their current values,
// not the room behind them), in the order above; nothing when it is a plain, visible file name.
// Every other byte is fine.
std::optional<OutputNameFault> FindOutputNameFault(std::string_view prog_name,
                                                   std::string_view lang_id);
std::optional<OutputNameFault> FindOutputNameFault(const LanguageHeader& header);

// What is wrong with such a name, to follow it in a message: "holds a '/'", ...
std::string_view Describe(OutputNameFault fault);

// `<ProgName>.<LangId>` of the header.
std::string OutputName(const LanguageHeader& header);

// Fills `image` (cleared first) with the language file of `record`. Fails with "Language file too
// large." when a text would begin beyond byte 65,535 of the text area; `image` is then unusable.
[[nodiscard]] std::optional<Failure> BuildLanguageFile(const LanguageRecord& record,
                                                       std::vector<std::uint8_t>& image);

// The number of index entries of a language file of `record`.
std::size_t IndexEntryCount(const LanguageRecord& record);

}  // namespace mivota
