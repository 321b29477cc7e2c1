// The read_language_file fuzz target: ReadLanguageFile and the C API on arbitrary bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mivota::fuzz {

// Parses `image` with ReadLanguageFile and with mivota_langfile_open_buffer. Returns "" when the
// outcome is consistent, else what is wrong:
//  - accepted: the size lies within the bounds of a language file, the length bytes within their
//    room, the Offsets chain from 0 and with the index and the Lengths end at exactly the size,
//    the non-zero Ids ascend and are at most 500, each Text is its Length bytes of the text area
//    cut into key texts at its 0x00 bytes, Find gives each entry of non-zero Id and nothing else,
//    and the parsed value written out again (field by field, and through a language record and
//    BuildLanguageFile where the entries find slots) gives back exactly `image`;
//  - refused: a structural error code, its offset within [0, size], a one-line message;
//  - the C API accepts and refuses the same bytes, with the same code, offset and message, and
//    gives the same header and entries.
std::string CheckReadLanguageFile(std::span<const std::uint8_t> image);

}  // namespace mivota::fuzz
