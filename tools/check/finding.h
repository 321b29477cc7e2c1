// What the checker finds in a source: the kinds of finding, each with its stable name and its
// severity, and one finding at its place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/diagnostic/diagnostic.h"

namespace mivota::tool {

// Every kind of finding.
enum class FindingCode {
  // Errors.
  kCannotOpen,
  kReadError,
  kNoMatch,
  kMissingQuote,
  kUnrecognisedTag,
  kIllegalStringTag,
  kMissingArgument,
  kUnknownPlaceholder,
  kRejected,
  kOutputName,
  kSameFile,
  kTooLarge,
  kEncoding,
  // Warnings.
  kLoneLf,
  kUtf8Bom,
  kUtf8Text,
  kRepeatedText,
  kRepeatedKeyword,
  kValueCut,
  kTextCut,
  kNoTerminator,
  kNumberWrap,
  kLongLine,
  kAfterEofMark,
  kMissingKeyword,
  kSameOutput,
  kBaseOutput,
  kNearLimit,
  kMissingString,
  kExtraString,
  kPlaceholders,
  kMarkText,
  kLineBreaks,
  kEndPunctuation,
  kLeadingSpaces,
  kTrailingSpaces,
  kDoubleSpaces,
  kLineBreakCount,
  kControlBytes,
  kNumbers,
  kBrackets,
  kKeyTexts,
  kUnchanged,
  kLength,
};

struct FindingKind {
  FindingCode code;
  std::string_view name;  // stable, for --ignore and the JSON output: "missing-quote"
  Severity severity;
  // A system call failed: reported as "mivota: FILE: TEXT: REASON" rather than as a finding of
  // the file.
  bool system_failure = false;
};

inline constexpr std::array<FindingKind, 44> kFindingKinds = {{
    {FindingCode::kCannotOpen, "cannot-open", Severity::kError, true},
    {FindingCode::kReadError, "read-error", Severity::kError, true},
    {FindingCode::kNoMatch, "no-match", Severity::kError},
    {FindingCode::kMissingQuote, "missing-quote", Severity::kError},
    {FindingCode::kUnrecognisedTag, "unrecognised-tag", Severity::kError},
    {FindingCode::kIllegalStringTag, "illegal-string-tag", Severity::kError},
    {FindingCode::kMissingArgument, "missing-argument", Severity::kError},
    {FindingCode::kUnknownPlaceholder, "unknown-placeholder", Severity::kError},
    {FindingCode::kRejected, "rejected", Severity::kError},
    {FindingCode::kOutputName, "output-name", Severity::kError},
    {FindingCode::kSameFile, "same-file", Severity::kError},
    {FindingCode::kTooLarge, "too-large", Severity::kError},
    {FindingCode::kEncoding, "encoding", Severity::kError},
    {FindingCode::kLoneLf, "lone-lf", Severity::kWarning},
    {FindingCode::kUtf8Bom, "utf8-bom", Severity::kWarning},
    {FindingCode::kUtf8Text, "utf8-text", Severity::kWarning},
    {FindingCode::kRepeatedText, "repeated-text", Severity::kWarning},
    {FindingCode::kRepeatedKeyword, "repeated-keyword", Severity::kWarning},
    {FindingCode::kValueCut, "value-cut", Severity::kWarning},
    {FindingCode::kTextCut, "text-cut", Severity::kWarning},
    {FindingCode::kNoTerminator, "no-terminator", Severity::kWarning},
    {FindingCode::kNumberWrap, "number-wrap", Severity::kWarning},
    {FindingCode::kLongLine, "long-line", Severity::kWarning},
    {FindingCode::kAfterEofMark, "after-eof-mark", Severity::kWarning},
    {FindingCode::kMissingKeyword, "missing-keyword", Severity::kWarning},
    {FindingCode::kSameOutput, "same-output", Severity::kWarning},
    {FindingCode::kBaseOutput, "base-output", Severity::kWarning},
    {FindingCode::kNearLimit, "near-limit", Severity::kWarning},
    {FindingCode::kMissingString, "missing-string", Severity::kWarning},
    {FindingCode::kExtraString, "extra-string", Severity::kWarning},
    {FindingCode::kPlaceholders, "placeholders", Severity::kWarning},
    {FindingCode::kMarkText, "mark-text", Severity::kWarning},
    {FindingCode::kLineBreaks, "line-breaks", Severity::kWarning},
    {FindingCode::kEndPunctuation, "end-punctuation", Severity::kWarning},
    {FindingCode::kLeadingSpaces, "leading-spaces", Severity::kWarning},
    {FindingCode::kTrailingSpaces, "trailing-spaces", Severity::kWarning},
    {FindingCode::kDoubleSpaces, "double-spaces", Severity::kWarning},
    {FindingCode::kLineBreakCount, "line-break-count", Severity::kWarning},
    {FindingCode::kControlBytes, "control-bytes", Severity::kWarning},
    {FindingCode::kNumbers, "numbers", Severity::kWarning},
    {FindingCode::kBrackets, "brackets", Severity::kWarning},
    {FindingCode::kKeyTexts, "key-texts", Severity::kWarning},
    {FindingCode::kUnchanged, "unchanged", Severity::kWarning},
    {FindingCode::kLength, "length", Severity::kWarning},
}};

namespace finding_check {

constexpr bool AtTheirIndex() {
  for (std::size_t i = 0; i < kFindingKinds.size(); ++i) {
    if (static_cast<std::size_t>(kFindingKinds[i].code) != i) return false;
  }
  return true;
}

}  // namespace finding_check

static_assert(finding_check::AtTheirIndex(), "each kind of finding stands at its own index");

inline constexpr const FindingKind& KindOf(FindingCode code) {
  return kFindingKinds[static_cast<std::size_t>(code)];
}

// The kind of the name `name`; nothing for a name of no kind.
std::optional<FindingCode> FindingCodeNamed(std::string_view name);

struct Finding {
  FindingCode code = FindingCode::kRejected;
  std::string file;          // the path as given
  std::uint64_t line = 0;    // the physical line, from 1; 0 for a finding that belongs to no line
  std::uint64_t column = 0;  // the byte of the physical line, from 1
  std::string text;          // UTF-8
  std::string source_line;   // the line as read (its first 255 bytes), code page 437
  std::vector<RelatedPlace> related = {};  // the earlier line of a text or keyword given again

  Severity severity() const { return KindOf(code).severity; }
  // The finding as the one diagnostic value that the reports are written from.
  Diagnostic diagnostic() const;
};

// Where the findings of a source go as the check finds them.
class FindingSink {
 public:
  virtual ~FindingSink() = default;
  virtual void Found(const Finding& finding) = 0;
};

// Which findings of a source a report shows: the first kShown, and the first error besides.
class ShownFindings {
 public:
  static constexpr std::uint64_t kShown = 1000;

  // Whether the report shows `finding`, the next of the source; counts it if not.
  bool Show(const Finding& finding);
  // The findings not shown, and whether an error is among them.
  std::uint64_t omitted() const { return omitted_; }
  bool omitted_errors() const { return omitted_errors_; }

 private:
  std::uint64_t shown_ = 0;
  bool error_shown_ = false;
  std::uint64_t omitted_ = 0;
  bool omitted_errors_ = false;
};

// Puts the findings in line order, those of a column before those after it, and the findings
// that belong to no line last; findings at the same place keep their order.
void SortFindings(std::vector<Finding>& findings);

}  // namespace mivota::tool
