#include "tools/mivota/report.h"

#include <cstring>

namespace mivota::tool {
namespace {

std::string_view Word(Severity severity) {
  return severity == Severity::kError ? ": error: " : ": warning: ";
}

}  // namespace

std::string AtPlace(std::string_view file, std::uint64_t line, std::uint64_t column,
                    Severity severity, std::string_view text) {
  std::string out = NameForErrors(file);
  out += ':' + std::to_string(line) + ':' + std::to_string(column);
  out += Word(severity);
  out += text;
  out += '\n';
  return out;
}

std::string OfFile(std::string_view file, Severity severity, std::string_view text) {
  std::string out = NameForErrors(file);
  out += Word(severity);
  out += text;
  out += '\n';
  return out;
}

std::string SystemFailure(std::string_view file, std::string_view text_and_reason) {
  std::string out = "mivota: ";
  out += NameForErrors(file);
  out += ": ";
  out += text_and_reason;
  out += '\n';
  return out;
}

std::string SystemFailure(std::string_view file, std::string_view text, int error) {
  return SystemFailure(file, WithReason(text, error));
}

void PrintError(std::string_view text, Text kind) { Stream::Error().Write(text, kind); }

void PrintOut(std::string_view text, Text kind) { Stream::Output().Write(text, kind); }

std::string ReportLine(const Finding& f) {
  if (KindOf(f.code).system_failure) return SystemFailure(f.file, f.text);
  if (f.line == 0) return OfFile(f.file, f.severity(), f.text);
  return AtPlace(f.file, f.line, f.column, f.severity(), f.text);
}

FindingText TextOf(const Finding& f) {
  FindingText text{ReportLine(f), {}};
  if (KindOf(f.code).system_failure || f.line == 0 || f.column > f.source_line.size() + 1) {
    return text;
  }
  text.caret_lines = Shown(f.source_line);
  text.caret_lines += '\n';
  for (std::size_t i = 0; i + 1 < f.column; ++i) {
    text.caret_lines += f.source_line[i] == '\t' ? '\t' : ' ';
  }
  text.caret_lines += "^\n";
  return text;
}

}  // namespace mivota::tool
