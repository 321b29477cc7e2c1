// The findings of `mivota check` for one language source: every error that would stop mivotac,
// each at the line where mivotac would report it, and warnings about what compiles but is
// probably not meant. The source is read by the compiler's own scanner and line handling, driven
// on past a rejected line.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "langdata/language_file.h"
#include "langdata/record.h"
#include "platform/platform.h"
#include "source/byte_source.h"
#include "tools/mivota/input.h"
#include "tools/mivota/report.h"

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

  Severity severity() const { return KindOf(code).severity; }
};

// Where the findings of a source go as the check finds them.
class FindingSink {
 public:
  virtual ~FindingSink() = default;
  virtual void Found(const Finding& finding) = 0;
};

// The identifiers of the placeholders that a check leaves in a text, in ascending byte order.
inline constexpr std::string_view kPlaceholderIds = "ELNRSYelnrsy";

// How often each identifier of kPlaceholderIds stands in the text lines of a string.
using PlaceholderCounts = std::array<std::uint64_t, kPlaceholderIds.size()>;

// What the source says about one string number.
struct StringUse {
  std::uint64_t first_line = 0;       // the first string line that made its entry, 0 for none
  std::uint64_t first_text_line = 0;  // the first accepted text line, 0 for none
  std::string first_line_text;        // the bytes of those lines as read
  std::string first_text_line_text;
  PlaceholderCounts placeholders{};  // of its text lines
};

// What a check keeps of a source: what the whole source says, never a line more than it needs.
struct SourceCheck {
  std::string path;
  bool complete = false;  // opened and read to its end
  LanguageRecord record;  // as mivotac would hold it after the last line
  std::array<StringUse, kMaxStringNumber + 1> strings;
  std::uint64_t text_lines = 0;  // accepted text lines, without the wrap of Count
  std::uint64_t text_bytes = 0;  // the size of the text area of the language file
  std::string output_path;       // the source's directory and the output name
  // The findings of no line, in the order found: they follow those of the lines.
  std::vector<Finding> unlined;
  Encoding encoding = Encoding::kCp437;  // in which it was read
  // The base it declares, as a path from the current directory (source_text.h).
  std::optional<std::string> declared_base;
};

// Which sources CheckSource keeps the bytes of.
enum class KeepBytes { kAlways, kWithDeclaredBase };

// Reads and checks the source at `path` ("-" is standard input; a FIFO or a device is read as a
// stream, but as a match of a pattern, `naming`, only a regular file is read), in the encoding
// that `encoding` (--encoding) or its declaration gives, else in `fallback` (source_text.h): a
// declaration that is wrong, and a character that cannot be converted, is an error that ends the
// check. The findings of its lines go to `sink` as the lines are read, line by line, those of one
// line in column order; the findings of no line are kept in `unlined`. A source that cannot be
// opened or read to its end has that error there and is not `complete`. With `kept`, every byte
// read (as code page 437) is appended to it as well, for a comparison that needs the whole source:
// always, or only for a source that declares its base (`keep`).
std::unique_ptr<SourceCheck> CheckSource(Platform& platform, const std::string& path,
                                         FindingSink& sink,
                                         Input::Naming naming = Input::Naming::kOwn,
                                         std::optional<Encoding> encoding = std::nullopt,
                                         Encoding fallback = Encoding::kCp437,
                                         std::string* kept = nullptr,
                                         KeepBytes keep = KeepBytes::kAlways);
// The same for a source opened already: `bytes` are those of `path` (`identity` that of a
// regular file), and `read_error` gives the system's error number after a read failed.
std::unique_ptr<SourceCheck> CheckSource(Platform& platform, const std::string& path,
                                         ByteSource& bytes,
                                         const std::optional<FileIdentity>& identity,
                                         const std::function<int()>& read_error, FindingSink& sink);

// A finding as the text report writes it: its line in one of the three forms and, for a finding
// at a column within the bytes of its line or just after them, that line and a caret under the
// column (a TAB of the line stays a TAB in both, so that the caret lines up). A column beyond
// them (a line longer than the 255 bytes kept) has no caret: the report stays as short as a line.
struct FindingText {
  std::string line;
  std::string caret_lines;  // empty for none
};
FindingText TextOf(const Finding& finding);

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

// `bytes` of code page 437 as UTF-8 for a message, control bytes but the tab as their glyphs.
std::string Shown(std::string_view bytes);

// The first line of a source that holds an LF without a CR before it: mivotac reads on past
// such an LF, up to the next CR, as one line.
struct LoneLf {
  std::uint64_t line = 0;    // the physical line, from 1
  std::uint64_t column = 0;  // its first lone LF, from 1
  std::uint64_t count = 0;   // the lone LFs in that line
  bool to_end = false;       // no CR follows: the line runs to the end of the source
};
std::optional<LoneLf> FindLoneLf(std::string_view bytes);
// What check says of such a line, and how to mend it.
std::string LoneLfText(const LoneLf& lone_lf);

// The first line of the report of `finding`, in the form that belongs to it (report.h), LF
// included; a finding at a place is shown with its source line after it.
std::string ReportLine(const Finding& finding);

// What is said of a source whose output name the writer refuses: "output name '.ENG' begins
// with '.', as the program name is empty".
std::string OutputNameFaultText(const LanguageHeader& header, OutputNameFault fault);
// And of one whose texts pass the offset limit.
std::string TooLargeText(const TextArea::Beyond& beyond);

}  // namespace mivota::tool
