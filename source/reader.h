// Reading one language source into the language record.
#pragma once

#include <cstdint>
#include <optional>

#include "langdata/failure.h"
#include "langdata/record.h"
#include "source/byte_source.h"
#include "textutil/counted_string.h"

namespace mivota {

// Handles one physical line (its first 255 bytes, changed in place): skips blank lines and
// comments (";" in the first column), splits the tag from the quoted value, checks the quotes
// ("Missing \" in line #") and hands the value to the header keywords or the string lines.
[[nodiscard]] std::optional<Failure> HandleSourceLine(Str255& line, std::uint16_t line_no,
                                                      LanguageRecord& record);

// Reads `source` from its first line to its end into `record`, which the caller has emptied and
// reset. Returns the first failure; "Error reading " comes without its name, which the caller
// knows.
[[nodiscard]] std::optional<Failure> ReadSource(ByteSource& source, LanguageRecord& record);

}  // namespace mivota
