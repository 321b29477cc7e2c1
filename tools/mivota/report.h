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

#include "tools/check/finding.h"
#include "tools/diagnostic/diagnostic.h"
#include "tools/mivota/stream.h"

namespace mivota::tool {

// The line of `diagnostic` in its form, LF included, its file shown as NameForErrors shows it
// (the one formatter of tools/diagnostic/diagnostic.h).
std::string ReportLine(const Diagnostic& diagnostic);

// One line of each form, LF included. FILE is shown as NameForErrors shows it.
std::string AtPlace(std::string_view file, std::uint64_t line, std::uint64_t column,
                    Severity severity, std::string_view text);
std::string OfFile(std::string_view file, Severity severity, std::string_view text);
std::string SystemFailure(std::string_view file, std::string_view text, int error);

// The third form for a text that carries its reason already (WithReason).
std::string SystemFailure(std::string_view file, std::string_view text_and_reason);

// The first line of the report of `finding`, in the form that belongs to it (report.h), LF
// included; a finding at a place is shown with its source line after it.
std::string ReportLine(const Finding& finding);

// A finding as the text report writes it: its line in one of the three forms and, for a finding
// at a column within the bytes of its line or just after them, that line and a caret under the
// column (a TAB of the line stays a TAB in both, so that the caret lines up). A column beyond
// them (a line longer than the 255 bytes kept) has no caret: the report stays as short as a line.
struct FindingText {
  std::string line;
  std::string caret_lines;  // empty for none
};
FindingText TextOf(const Finding& finding);

// Writes `text` to standard error at once; on a terminal it is shown as `kind` says (stream.h).
void PrintError(std::string_view text, Text kind = Text::kUtf8);
// Writes `text` to standard output, which is flushed at the latest when the command ends.
void PrintOut(std::string_view text, Text kind = Text::kUtf8);

}  // namespace mivota::tool
