// The three forms in which the mivota commands report on standard error, and no others:
//
//   FILE:LINE:COL: error|warning: TEXT    a finding at a place of a file
//   FILE: error|warning: TEXT             a finding that belongs to no line
//   mivota: FILE: TEXT: REASON            a system call that failed, REASON the system's words
//
// and the two calls through which every command writes: PrintError and PrintOut.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/mivota/stream.h"

namespace mivota::tool {

enum class Severity { kError, kWarning };

// One line of each form, LF included. FILE is shown as NameForErrors shows it.
std::string AtPlace(std::string_view file, std::uint64_t line, std::uint64_t column,
                    Severity severity, std::string_view text);
std::string OfFile(std::string_view file, Severity severity, std::string_view text);
std::string SystemFailure(std::string_view file, std::string_view text, int error);

// `text`, a colon and the system's words for `error`: "cannot open: No such file or directory".
std::string WithReason(std::string_view text, int error);
// The third form for a text that carries its reason already (WithReason).
std::string SystemFailure(std::string_view file, std::string_view text_and_reason);

// Writes `text` to standard error at once; on a terminal it is shown as `kind` says (stream.h).
void PrintError(std::string_view text, Text kind = Text::kUtf8);
// Writes `text` to standard output, which is flushed at the latest when the command ends.
void PrintOut(std::string_view text, Text kind = Text::kUtf8);

}  // namespace mivota::tool
