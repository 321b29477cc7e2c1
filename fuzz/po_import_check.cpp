/*
 * Takes fuzzer bytes through the PO import and back again, and returns the first inconsistency as
 * text. CheckFindings judges the findings of the first import, whose source then serves as the
 * reference: the rewritten PO file must import to it, and an export of it must be written and
 * imported once more. A refused import with consistent findings ends the check early without a
 * problem.
 */
#include "fuzz/po_import_check.h"

#include <algorithm>
#include <vector>

#include "tools/exchange/po_exchange.h"
#include "tools/po/po_file.h"

namespace mivota::fuzz {
namespace {

std::string CheckFindings(const std::vector<exchange::Finding>& findings, std::size_t lines) {
  for (const exchange::Finding& finding : findings) {
    if (finding.text.empty()) return "a finding without a text";
    if (finding.input == exchange::Finding::Input::kPo && finding.line > lines) {
      return "a finding on line " + std::to_string(finding.line) + " of " + std::to_string(lines);
    }
    // This finding fails the check even when the import also returns false, so it does not pass
    // for an ordinary refusal.
    if (finding.text.starts_with("cannot make the source")) return finding.text;
  }
  return "";
}

}  // namespace

std::string CheckPoImport(std::string_view text) {
  // A last line without its LF counts.
  const std::size_t lines =
      std::count(text.begin(), text.end(), '\n') + (text.empty() || text.back() != '\n');
  std::vector<exchange::Finding> findings;
  std::string source;
  const bool imported = exchange::ImportPoText(text, {}, source, findings);
  if (std::string problem = CheckFindings(findings, lines); !problem.empty()) return problem;
  // Equal values are the contradiction: true with an error among the findings, or false with none.
  if (imported == exchange::HasError(findings)) return "the outcome and the findings disagree";
  if (!imported) return "";

  po::PoFile file;
  std::string rewritten;
  if (po::ReadPo(text, file) || po::WritePo(file, rewritten)) return "the PO text reads no more";
  std::string from_rewritten;
  findings.clear();
  if (!exchange::ImportPoText(rewritten, {}, from_rewritten, findings) ||
      from_rewritten != source) {
    return "the file written again imports to another source";
  }

  // Emptied first, so that front() below cannot quote a finding left from an earlier call.
  findings.clear();
  if (!exchange::ExportPo(source, source, {}, file, findings)) {
    return "the source made is refused by the export: " +
           (findings.empty() ? std::string() : findings.front().text);
  }
  std::string po;
  if (const std::optional<std::string> fault = po::WritePo(file, po)) {
    return "the export cannot be written: " + *fault;
  }
  std::string again;
  findings.clear();
  if (!exchange::ImportPoText(po, {source, std::nullopt}, again, findings)) {
    return "the export of the source made is refused: " +
           (findings.empty() ? std::string() : findings.front().text);
  }
  return "";
}

}  // namespace mivota::fuzz
