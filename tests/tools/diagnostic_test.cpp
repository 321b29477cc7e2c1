// The one diagnostic value and its formatter: each of the three forms, and what the checker, the
// workflow and the exchange make of their findings.
#include "tools/diagnostic/diagnostic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/byte_source.h"
#include "tools/check/source_check.h"
#include "tools/exchange/po_exchange.h"
#include "tools/workflow/workflow.h"

namespace mivota {
namespace {

std::string Bracketed(std::string_view name) { return "[" + std::string(name) + "]"; }

TEST(Diagnostic, EachFormFromOneFormatter) {
  struct Case {
    Diagnostic diagnostic;
    std::string line;
  };
  Diagnostic system{"X.TXT", 4, 2, Severity::kError, "read-error", "cannot read: Bad"};
  system.system_failure = true;
  const std::vector<Case> cases = {
      {{"X.TXT", 4, 15, Severity::kError, "missing-quote", "missing '\"'"},
       "[X.TXT]:4:15: error: missing '\"'\n"},
      {{"X.TXT", 0, 0, Severity::kWarning, "missing-keyword", "no LANGID: line"},
       "[X.TXT]: warning: no LANGID: line\n"},
      {system, "mivota: [X.TXT]: cannot read: Bad\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatLine(c.diagnostic, Bracketed), c.line);
}

class Collect final : public tool::FindingSink {
 public:
  void Found(const tool::Finding& finding) override { findings.push_back(finding); }
  std::vector<tool::Finding> findings;
};

// A keyword or a text given again names the line that gave it first.
TEST(Diagnostic, CheckerNamesTheEarlierLine) {
  MemorySource bytes(
      "LANGID: \"ENG\"\r\nPROGNAME: \"P\"\r\n1: \"a\"\r\n2: \"b\"\r\n1: \"c\"\r\nLANGID: "
      "\"DEU\"\r\n");
  Collect sink;
  tool::CheckSource("S.TXT", {}, bytes, sink);
  std::vector<Diagnostic> repeated;
  for (const tool::Finding& f : sink.findings) {
    if (!f.related.empty()) repeated.push_back(f.diagnostic());
  }
  ASSERT_EQ(repeated.size(), 2u);
  EXPECT_EQ(repeated[0].code, "repeated-text");
  EXPECT_EQ(repeated[0].line, 5u);
  ASSERT_EQ(repeated[0].related.size(), 1u);
  EXPECT_EQ(repeated[0].related[0].file, "S.TXT");
  EXPECT_EQ(repeated[0].related[0].line, 3u);
  EXPECT_EQ(repeated[1].code, "repeated-keyword");
  EXPECT_EQ(repeated[1].severity, Severity::kWarning);
  EXPECT_EQ(repeated[1].related[0].line, 1u);
}

TEST(Diagnostic, WorkflowAndExchangeNameTheirInputs) {
  const workflow::Error base{workflow::Error::Input::kBase, 3, 7, "no-langid", "caf\x82"};
  EXPECT_EQ(
      FormatLine(workflow::DiagnosticOf(base, {"B.TXT", "T.TXT", "mivota update"}), Bracketed),
      "[B.TXT]:3:7: error: caf\xC3\xA9\n");
  const workflow::Error option{workflow::Error::Input::kOptions, 0, 0, "langid-empty", "empty"};
  EXPECT_EQ(
      FormatLine(workflow::DiagnosticOf(option, {"B.TXT", "T.TXT", "mivota init"}), Bracketed),
      "[mivota init]: error: empty\n");
  // The PO reader's fault, through the exchange's finding; a line without a column is at its
  // first byte.
  const exchange::Finding fault = exchange::FindingOf({12, 0, "unterminated string"});
  EXPECT_EQ(
      FormatLine(exchange::DiagnosticOf(fault, {"B.TXT", "T.TXT", "X.po", "mivota po"}), Bracketed),
      "[X.po]:12:1: error: unterminated string\n");
}

}  // namespace
}  // namespace mivota
