/*
 * Looks up a finding kind by its name, turns a finding into a diagnostic, and limits and orders
 * the findings that a report shows.
 */
#include "tools/check/finding.h"

#include <algorithm>
#include <utility>

namespace mivota::tool {

std::optional<FindingCode> FindingCodeNamed(std::string_view name) {
  for (const FindingKind& kind : kFindingKinds) {
    if (kind.name == name) return kind.code;
  }
  return std::nullopt;
}

Diagnostic Finding::diagnostic() const {
  const FindingKind& kind = KindOf(code);
  return {file,
          line,
          column,
          kind.severity,
          std::string(kind.name),
          text,
          related,
          kind.system_failure};
}

bool ShownFindings::Show(const Finding& finding) {
  const bool error = finding.severity() == Severity::kError;
  // Past 1,000 shown findings one more place stays open for an error, if none has been shown yet,
  // so up to 1,001 appear.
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

}  // namespace mivota::tool
