// The check_source fuzz target: one source checked as `mivota check` checks it, in memory.
#pragma once

#include <string>
#include <string_view>

namespace mivota::fuzz {

// Checks `source` as `mivota check` does and reads it as mivotac does (ReadSource, then the
// writer's refusals of the output name and of texts beyond the offset limit). Returns "" when the
// outcome is consistent, else what is wrong:
//  - the first error of the check is the one mivotac stops on: at the line it names (counted
//    without its wrap after 65,535), of the matching kind; a source mivotac compiles gives no
//    error, and the check then holds the same header and string table;
//  - the findings of the lines come in line order, those of a line in column order, and the
//    findings of no line have no place;
//  - the text report is bounded: at most ShownFindings::kShown findings besides the first error,
//    none longer than a few lines of 255 bytes.
std::string CheckCheckSource(std::string_view source);

}  // namespace mivota::fuzz
