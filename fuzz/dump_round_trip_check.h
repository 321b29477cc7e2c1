// The dump_round_trip fuzz target: a language file dumped to its source and compiled again.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mivota::fuzz {

// When ReadLanguageFile accepts `image`, writes its source as `mivota dump` does and compiles
// that source again in memory, as mivotac would (ReadSource on the bytes, the output name check,
// BuildLanguageFile). Returns "" when the outcome is consistent, else what is wrong:
//  - the source is CR LF text without a 0x1A, each line within the 255 bytes the scanner keeps;
//  - where the dump promises an exact source, it compiles, and into exactly `image`, and that
//    image agrees with the record the compile read (CheckImageAgreesWithRecord);
//  - where it does not, it names at least one difference, each one line, and the compile fails
//    or gives other bytes;
//  - the JSON form says "exact" just as the differences do.
// Bytes the reader refuses are no input for the dump and always pass.
std::string CheckDumpRoundTrip(std::span<const std::uint8_t> image);

}  // namespace mivota::fuzz
