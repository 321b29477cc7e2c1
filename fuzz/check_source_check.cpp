#include "fuzz/check_source_check.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "langdata/language_file.h"
#include "source/reader.h"
#include "tools/check/source_check.h"
#include "tools/mivota/report.h"

namespace mivota::fuzz {
namespace {

using tool::Finding;
using tool::FindingCode;

// The longest a finding may be in the text report: its line and the caret lines, each byte of
// the 255 kept of a line at most three bytes of UTF-8, with room for the message around them.
constexpr std::size_t kMaxFindingBytes = 4096;

// Keeps a copy of each finding in the order of arrival, which the order test below relies on.
class Collect final : public tool::FindingSink {
 public:
  void Found(const Finding& finding) override { findings.push_back(finding); }
  std::vector<Finding> findings;
};

// The kinds of finding that mivotac's failure `message` is.
std::vector<FindingCode> KindsOf(Message message) {
  switch (message) {
    case Message::kMissingQuote:
      return {FindingCode::kMissingQuote};
    case Message::kUnrecognisedInfo:
      return {FindingCode::kUnrecognisedTag};
    case Message::kIllegalStringTag:
      return {FindingCode::kIllegalStringTag};
    case Message::kMissingArgument:
      return {FindingCode::kMissingArgument};
    case Message::kUnknownIdentifier:
      return {FindingCode::kUnknownPlaceholder};
    case Message::kCouldntWrite:
      return {FindingCode::kOutputName};
    case Message::kFileTooLarge:
      return {FindingCode::kTooLarge};
    default:
      // Messages without a kind of their own share kRejected, so for them the comparison cannot
      // tell one cause from another.
      return {FindingCode::kRejected};
  }
}

std::string Place(const Finding& f) {
  return std::string(tool::KindOf(f.code).name) + " at " + std::to_string(f.line) + ":" +
         std::to_string(f.column);
}

}  // namespace

std::string CheckCheckSource(std::string_view source) {
  Collect lined;
  MemorySource bytes(source);
  // A source in memory is no file: no output can be it.
  const std::unique_ptr<tool::SourceCheck> check = tool::CheckSource("S.TXT", {}, bytes, lined);
  if (!check->complete) return "a source in memory was not read to its end";

  // mivotac: the reader, then the writer's refusals in their order.
  auto record = std::make_unique<LanguageRecord>();
  MemorySource compiled(source);
  std::optional<Failure> failure = ReadSource(compiled, *record);
  if (!failure && FindOutputNameFault(record->header)) failure = Failure(Message::kCouldntWrite);
  if (!failure && MeasureTextArea(*record).beyond_limit) failure = Failure(Message::kFileTooLarge);

  // The report's order: the lines' findings as they came, then those of no line.
  std::vector<Finding> report = lined.findings;
  std::uint64_t line = 0, column = 0;
  for (const Finding& f : report) {
    if (f.line == 0) return "a finding of no line among those of the lines: " + Place(f);
    if (f.line < line || (f.line == line && f.column < column)) {
      return "findings out of order: " + Place(f) + " after " + std::to_string(line) + ":" +
             std::to_string(column);
    }
    line = f.line;
    column = f.column;
  }
  for (const Finding& f : check->unlined) {
    if (f.line != 0 || f.column != 0) return "a finding of no line has a place: " + Place(f);
    report.push_back(f);
  }

  const Finding* first_error = nullptr;
  for (const Finding& f : report) {
    if (f.severity() == Severity::kError) {
      first_error = &f;
      break;
    }
  }
  if (!failure) {
    if (first_error != nullptr)
      return "mivotac compiles the source, the check finds " + Place(*first_error);
    if (HeaderImage(check->record.header) != HeaderImage(record->header)) {
      return "the check holds another header than mivotac";
    }
    for (std::size_t i = 0; i < record->slots.size(); ++i) {
      const auto &x = record->slots[i], &y = check->record.slots[i];
      if ((x == nullptr) != (y == nullptr) ||
          (x && (x->Id != y->Id || x->Text.view() != y->Text.view()))) {
        return "the check holds another string " + std::to_string(i) + " than mivotac";
      }
    }
  } else {
    if (first_error == nullptr) return "mivotac fails, the check finds no error";
    const std::vector<FindingCode> kinds = KindsOf(failure->message);
    if (std::find(kinds.begin(), kinds.end(), first_error->code) == kinds.end()) {
      return "mivotac fails with message " + std::to_string(static_cast<int>(failure->message)) +
             ", the check's first error is " + Place(*first_error);
    }
    const bool numbered = mivota::Describe(failure->message).form == MessageForm::kLineNumbered;
    if (numbered != (first_error->line != 0) ||
        (numbered && static_cast<std::uint16_t>(first_error->line) != failure->line_no)) {
      return "mivotac fails in line " + std::to_string(failure->line_no) +
             ", the check's first error is " + Place(*first_error);
    }
  }

  // The text report: what ShownFindings lets through, each finding a few lines at most.
  tool::ShownFindings shown;
  std::size_t shown_count = 0;
  for (const Finding& f : report) {
    if (!shown.Show(f)) continue;
    ++shown_count;
    const tool::FindingText text = tool::TextOf(f);
    if (text.line.size() + text.caret_lines.size() > kMaxFindingBytes) {
      return "a finding of " + std::to_string(text.line.size() + text.caret_lines.size()) +
             " bytes in the report: " + Place(f);
    }
  }
  if (shown_count > tool::ShownFindings::kShown + 1) {
    return std::to_string(shown_count) + " findings shown";
  }
  if (shown_count + shown.omitted() != report.size()) return "findings lost from the count";
  return "";
}

}  // namespace mivota::fuzz
