// The compile_source fuzz target: one source image compiled in memory, from its bytes to its
// language file image, as the compiler compiles a source file.
#pragma once

#include <string>
#include <string_view>

namespace mivota::fuzz {

// Reads `source` into a fresh language record and, when that succeeds, builds its language file.
// Returns "" when the outcome is consistent, else what is wrong:
//  - a failure is a line-numbered catalogue message, with a caret report exactly for the two
//    placeholder faults, its position on the faulty "%" of the reported text;
//  - a reading worked out from the rules of the format (its own cut into physical lines, each
//    line handed to the line handling) ends the same way: the same failure, or the same header
//    and string table; so does a reading of the bytes handed out a few at a time;
//  - with a read error at some byte, the reader handles exactly the lines completed before it and
//    then fails with "Error reading " (unless a line failed first or a 0x1A came before it);
//  - a built image agrees with the record, and "Language file too large." comes only when a text
//    would begin beyond byte 65,535 of the text area.
std::string CheckCompileSource(std::string_view source);

}  // namespace mivota::fuzz
