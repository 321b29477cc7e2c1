// The three forms in which the mivota commands report on standard error, and no others:
//
//   FILE:LINE:COL: error|warning: TEXT    a finding at a place of a file
//   FILE: error|warning: TEXT             a finding that belongs to no line
//   mivota: FILE: TEXT: REASON            a system call that failed, REASON the system's words
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mivota::tool {

enum class Severity { kError, kWarning };

// One line of each form, LF included.
std::string AtPlace(std::string_view file, std::uint64_t line, std::uint64_t column,
                    Severity severity, std::string_view text);
std::string OfFile(std::string_view file, Severity severity, std::string_view text);
std::string SystemFailure(std::string_view file, std::string_view text, int error);

// `text`, a colon and the system's words for `error`: "cannot open: No such file or directory".
std::string WithReason(std::string_view text, int error);
// The third form for a text that carries its reason already (WithReason).
std::string SystemFailure(std::string_view file, std::string_view text_and_reason);

// Writes `text` to standard error as it is.
void PrintError(std::string_view text);

}  // namespace mivota::tool
