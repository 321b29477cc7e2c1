/*
 * Builds diagnostic lines by appending to one string; only the file name passes through the
 * caller's `shown`, while the text is added unchanged.
 */
#include "tools/diagnostic/diagnostic.h"

#include <algorithm>
#include <cstring>

namespace mivota {

std::string FormatLine(const Diagnostic& d, const NameShower& shown) {
  std::string out;
  if (d.system_failure) {
    out = "mivota: ";
    out += shown(d.file);
    out += ": ";
  } else {
    out = shown(d.file);
    if (d.line != 0) {
      out += ':' + std::to_string(d.line) + ':' + std::to_string(d.column);
    }
    out += d.severity == Severity::kError ? ": error: " : ": warning: ";
  }
  out += d.text;
  out += '\n';
  return out;
}

std::string WithReason(std::string_view text, int error) {
  std::string out(text);
  out += ": ";
  // strerror may reuse its buffer on a later call, so its words are copied at once.
  out += std::strerror(error);
  return out;
}

}  // namespace mivota
