// The po_import fuzz target: any bytes imported as a PO file of a translation.
#pragma once

#include <string>
#include <string_view>

namespace mivota::fuzz {

// Imports `text` as a PO file. Returns "" when the outcome is consistent, else what is wrong:
//  - every finding has a text, and one of the PO file names a line of it;
//  - the import succeeds exactly when there is no error, and never reports a fault of its own
//    (it checks that the source it makes is one the compiler reads);
//  - the file as the PO writer writes it again imports to the same source;
//  - a source made exports against itself, and that imports again with it as the base.
std::string CheckPoImport(std::string_view text);

}  // namespace mivota::fuzz
