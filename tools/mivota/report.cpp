/*
 * Builds one finished report line per call, from a finding or a failed system call, and writes
 * text to the two standard streams. The string builders print nothing, so a caller can hold a line
 * back or collect it before passing it to PrintError or PrintOut.
 */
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

std::string WithReason(std::string_view text, int error) {
  std::string out(text);
  out += ": ";
  out += std::strerror(error);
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

// Adds the reason through WithReason and leaves the layout to the two-argument overload, so the
// third form is put together in one place.
std::string SystemFailure(std::string_view file, std::string_view text, int error) {
  return SystemFailure(file, WithReason(text, error));
}

void PrintError(std::string_view text, Text kind) { Stream::Error().Write(text, kind); }

void PrintOut(std::string_view text, Text kind) { Stream::Output().Write(text, kind); }

}  // namespace mivota::tool
