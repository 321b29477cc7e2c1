#include "fuzz/compile_source_check.h"

#include <cstdint>
#include <vector>

#include "fuzz/image_check.h"
#include "langdata/language_file.h"
#include "source/reader.h"
#include "textutil/textutil.h"

namespace mivota::fuzz {
namespace {

// The physical lines of `source` with all their bytes: a line ends at a CR (one LF right after
// it belongs to the line end) or at a 0x1A, which also ends the source.
std::vector<std::string_view> PhysicalLines(std::string_view source) {
  std::vector<std::string_view> lines;
  std::size_t i = 0;
  while (i < source.size() && source[i] != '\x1A') {
    const std::size_t start = i;
    while (i < source.size() && source[i] != '\r' && source[i] != '\x1A') ++i;
    lines.push_back(source.substr(start, i - start));
    if (i < source.size() && source[i] == '\r') {
      ++i;
      if (i < source.size() && source[i] == '\n') ++i;
    }
  }
  return lines;
}

std::unique_ptr<LanguageRecord> FreshRecord() {
  auto record = std::make_unique<LanguageRecord>();
  ClearStringTable(*record);
  ResetHeader(record->header);
  return record;
}

std::string Describe(const std::optional<Failure>& failure) {
  if (!failure) return "success";
  std::string text(mivota::Describe(failure->message).text);
  text += " line " + std::to_string(failure->line_no);
  if (failure->caret) text += " caret " + std::to_string(failure->caret->position);
  return text;
}

bool SameFailure(const Failure& a, const Failure& b) {
  if (a.message != b.message || a.line_no != b.line_no || a.name != b.name) return false;
  if (a.caret.has_value() != b.caret.has_value()) return false;
  return !a.caret ||
         (a.caret->text.view() == b.caret->text.view() && a.caret->position == b.caret->position);
}

std::string CheckSameRecord(const LanguageRecord& a, const LanguageRecord& b) {
  if (HeaderImage(a.header) != HeaderImage(b.header))
    return "the two readings differ in the header";
  for (std::size_t i = 0; i < a.slots.size(); ++i) {
    const auto &x = a.slots[i], &y = b.slots[i];
    if ((x == nullptr) != (y == nullptr) ||
        (x && (x->Id != y->Id || x->Text.view() != y->Text.view()))) {
      return "the two readings differ in slot " + std::to_string(i);
    }
  }
  return "";
}

bool IsPlaceholderFault(Message message) {
  return message == Message::kMissingArgument || message == Message::kUnknownIdentifier;
}

bool IsIdentifier(unsigned char c) {
  switch (UpCaseChar(c)) {
    case 'E':
    case 'L':
    case 'N':
    case 'R':
    case 'S':
    case 'Y':
      return true;
    default:
      return false;
  }
}

std::string CheckFailureForm(const Failure& failure) {
  if (mivota::Describe(failure.message).form != MessageForm::kLineNumbered) {
    return "a source in memory failed with a message that is not line-numbered";
  }
  if (!failure.name.empty()) return "a line-numbered message carries a name";
  if (IsPlaceholderFault(failure.message) != failure.caret.has_value()) {
    return "caret report present for the wrong message";
  }
  if (!failure.caret) return "";
  const std::string_view text = failure.caret->text.view();
  const std::size_t p = failure.caret->position;
  if (p < 1 || p > text.size()) return "caret outside its text";
  if (text[p - 1] != '%') return "caret not on a \"%\"";
  if (failure.message == Message::kMissingArgument && p != text.size()) {
    return "\"Missing argument\" with a byte after the \"%\"";
  }
  if (failure.message == Message::kUnknownIdentifier &&
      (p == text.size() || IsIdentifier(static_cast<unsigned char>(text[p])))) {
    return "\"Unknown indentifier\" on a valid identifier";
  }
  return "";
}

}  // namespace

std::string CheckCompileSource(std::string_view source) {
  auto record = FreshRecord();
  MemorySource bytes(source);
  const std::optional<Failure> failure = ReadSource(bytes, *record);

  auto second = FreshRecord();
  std::optional<Failure> second_failure;
  std::uint16_t line_no = 0;
  for (const std::string_view physical : PhysicalLines(source)) {
    Str255 line(physical);
    second_failure = HandleSourceLine(line, ++line_no, *second);
    if (second_failure) break;
  }
  if (failure.has_value() != second_failure.has_value() ||
      (failure && !SameFailure(*failure, *second_failure))) {
    return "the reader gives " + Describe(failure) + ", a line by line reading " +
           Describe(second_failure);
  }
  if (failure) return CheckFailureForm(*failure);
  if (std::string diff = CheckSameRecord(*record, *second); !diff.empty()) return diff;

  std::vector<std::uint8_t> image;
  if (const std::optional<Failure> too_large = BuildLanguageFile(*record, image)) {
    if (too_large->message != Message::kFileTooLarge) return "the writer fails unexpectedly";
    // Too large only when the text area before the last entry passes the offset limit.
    std::size_t before_last = 0, last = 0;
    for (const auto& slot : record->slots) {
      if (slot == nullptr) continue;
      before_last += last;
      last = slot->Text.size();
    }
    if (before_last <= kMaxOffset) return "\"Language file too large.\" for a file that fits";
    return "";
  }
  return CheckImageAgreesWithRecord(image, *record);
}

}  // namespace mivota::fuzz
