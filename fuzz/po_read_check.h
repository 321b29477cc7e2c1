// The po_read fuzz target: any bytes read as PO text.
#pragma once

#include <string>
#include <string_view>

namespace mivota::fuzz {

// Reads `text` as a PO file. Returns "" when the outcome is consistent, else what is wrong:
//  - a refusal names a line of the text and says why;
//  - a file read has its entries on lines of the text, in order, and writes; the text written
//    reads back to the same file, and writing that gives the same text again.
std::string CheckPoRead(std::string_view text);

}  // namespace mivota::fuzz
