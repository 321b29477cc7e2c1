#include "tools/check/finding.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "textutil/cp437.h"

namespace mivota::tool {

std::optional<FindingCode> FindingCodeNamed(std::string_view name) {
  for (const FindingKind& kind : kFindingKinds) {
    if (kind.name == name) return kind.code;
  }
  return std::nullopt;
}

std::string Shown(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    AppendUtf8(out, byte == '\t' ? U'\t' : Cp437Glyph(byte));
  }
  return out;
}

bool ShownFindings::Show(const Finding& finding) {
  const bool error = finding.severity() == Severity::kError;
  if (shown_ < kShown || (error && !error_shown_)) {
    ++shown_;
    error_shown_ = error_shown_ || error;
    return true;
  }
  ++omitted_;
  omitted_errors_ = omitted_errors_ || error;
  return false;
}

void SortFindings(std::vector<Finding>& findings) {
  const auto key = [](const Finding& f) {
    return std::pair(f.line == 0 ? UINT64_MAX : f.line, f.column);
  };
  std::stable_sort(findings.begin(), findings.end(),
                   [&](const Finding& a, const Finding& b) { return key(a) < key(b); });
}

std::string WithReason(std::string_view text, int error) {
  std::string out(text);
  out += ": ";
  out += std::strerror(error);
  return out;
}

}  // namespace mivota::tool
