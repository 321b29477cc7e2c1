/*
 * Turns diagnostics and findings into report lines, and passes finished text to the two standard
 * streams. The builders for each form fill a Diagnostic and hand it to ReportLine, so that one
 * formatter lays out every line; the builders only return strings, and PrintError and PrintOut do
 * the writing.
 */
#include "tools/mivota/report.h"

#include "textutil/cp437.h"

namespace mivota::tool {

std::string ReportLine(const Diagnostic& diagnostic) {
  return FormatLine(diagnostic, [](std::string_view name) { return NameForErrors(name); });
}

std::string AtPlace(std::string_view file, std::uint64_t line, std::uint64_t column,
                    Severity severity, std::string_view text) {
  return ReportLine({std::string(file), line, column, severity, {}, std::string(text)});
}

std::string OfFile(std::string_view file, Severity severity, std::string_view text) {
  return ReportLine({std::string(file), 0, 0, severity, {}, std::string(text)});
}

std::string SystemFailure(std::string_view file, std::string_view text_and_reason) {
  Diagnostic failure{std::string(file), 0, 0, Severity::kError, {}, std::string(text_and_reason)};
  failure.system_failure = true;
  return ReportLine(failure);
}

std::string SystemFailure(std::string_view file, std::string_view text, int error) {
  return SystemFailure(file, WithReason(text, error));
}

void PrintError(std::string_view text, Text kind) { Stream::Error().Write(text, kind); }

void PrintOut(std::string_view text, Text kind) { Stream::Output().Write(text, kind); }

std::string ReportLine(const Finding& f) { return ReportLine(f.diagnostic()); }

FindingText TextOf(const Finding& f) {
  FindingText text{ReportLine(f), {}};
  // The column just past the last byte still gets a caret: a line of 5 bytes takes one at column 6
  // but not at 7.
  if (KindOf(f.code).system_failure || f.line == 0 || f.column > f.source_line.size() + 1) {
    return text;
  }
  text.caret_lines = Shown(f.source_line);
  text.caret_lines += '\n';
  // Column 4 gets three bytes of padding, so the caret lands under the fourth.
  for (std::size_t i = 0; i + 1 < f.column; ++i) {
    text.caret_lines += f.source_line[i] == '\t' ? '\t' : ' ';
  }
  text.caret_lines += "^\n";
  return text;
}

}  // namespace mivota::tool
