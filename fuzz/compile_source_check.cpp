#include "fuzz/compile_source_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/diagnostics.h"
#include "fuzz/image_check.h"
#include "langdata/language_file.h"
#include "source/reader.h"
#include "textutil/textutil.h"

namespace mivota::fuzz {
namespace {

// What reading `source` must give, worked out from the rules of the format rather than by the
// scanner: a line ends at a CR (one LF right after it belongs to the line end) or at a 0x1A, which
// ends the source too; each line goes to HandleSourceLine in turn. When the source fails to deliver
// byte `error_at` and those after it, a line counts only if the byte that ended it came before,
// and the reading fails with "Error reading " where the next line or the end was due.
struct Reading {
  std::optional<Failure> failure;
  std::unique_ptr<LanguageRecord> record = std::make_unique<LanguageRecord>();
};

Reading ModelReading(std::string_view source, std::optional<std::size_t> error_at = {}) {
  Reading reading;
  auto delivered = [&](std::size_t i) { return i < source.size() && (!error_at || i < *error_at); };
  std::uint16_t line_no = 0;
  std::size_t i = 0;
  while (i < source.size() && source[i] != '\x1A') {
    const std::size_t start = i;
    while (i < source.size() && source[i] != '\r' && source[i] != '\x1A') ++i;
    if (error_at && !delivered(i)) {
      reading.failure = Failure{Message::kErrorReading};
      return reading;
    }
    Str255 line(source.substr(start, i - start));
    reading.failure = HandleSourceLine(line, ++line_no, *reading.record);
    if (reading.failure) return reading;
    if (i < source.size() && source[i] == '\r') {
      ++i;
      if (i < source.size() && source[i] == '\n') ++i;
    }
  }
  if (error_at && !delivered(i)) reading.failure = Failure{Message::kErrorReading};
  return reading;
}

// Hands out its bytes a few at a time (1 to 13 per read), so that lines, CR LF pairs and the 0x1A
// fall across the reader's blocks. With `fail_at`, every read from that byte on fails.
class TrickleSource final : public ByteSource {
 public:
  TrickleSource(std::string_view bytes, std::optional<std::size_t> fail_at = {})
      : bytes_(bytes), fail_at_(fail_at) {}

  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    if (fail_at_ && pos_ >= *fail_at_) return std::nullopt;
    std::size_t n = std::min({size, bytes_.size() - pos_, 1 + reads_++ % 13});
    if (fail_at_) n = std::min(n, *fail_at_ - pos_);
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string_view bytes_;
  std::optional<std::size_t> fail_at_;
  std::size_t pos_ = 0;
  std::size_t reads_ = 0;
};

std::string Describe(const std::optional<Failure>& failure) {
  if (!failure) return "success";
  // The console line, then the line number even where the message has none.
  std::string text = FailureText(*failure);
  text += " (line " + std::to_string(failure->line_no) + ")";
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
  if (HeaderImage(a.header) != HeaderImage(b.header)) return "the readings differ in the header";
  for (std::size_t i = 0; i < a.slots.size(); ++i) {
    const auto &x = a.slots[i], &y = b.slots[i];
    if ((x == nullptr) != (y == nullptr) ||
        (x && (x->Id != y->Id || x->Text.view() != y->Text.view()))) {
      return "the readings differ in slot " + std::to_string(i);
    }
  }
  return "";
}

// "" when the reader's outcome (`failure` and `record`) is the expected one, else how they differ.
std::string CompareReadings(const std::string& how, const std::optional<Failure>& failure,
                            const LanguageRecord& record, const std::optional<Failure>& expected,
                            const LanguageRecord& expected_record) {
  if (failure.has_value() != expected.has_value() ||
      (failure && !SameFailure(*failure, *expected))) {
    return "the reader gives " + Describe(failure) + ", a reading " + how + " " +
           Describe(expected);
  }
  if (failure) return "";
  if (std::string diff = CheckSameRecord(record, expected_record); !diff.empty()) {
    return diff + " (reading " + how + ")";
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
  auto record = std::make_unique<LanguageRecord>();
  MemorySource bytes(source);
  const std::optional<Failure> failure = ReadSource(bytes, *record);
  if (failure) {
    if (std::string wrong = CheckFailureForm(*failure); !wrong.empty()) return wrong;
  }

  // The same outcome from the rules of the format, and from the bytes handed out in small reads.
  const Reading model = ModelReading(source);
  if (std::string diff =
          CompareReadings("by the rules", failure, *record, model.failure, *model.record);
      !diff.empty()) {
    return diff;
  }
  auto trickled = std::make_unique<LanguageRecord>();
  TrickleSource trickle(source);
  const std::optional<Failure> trickled_failure = ReadSource(trickle, *trickled);
  if (std::string diff =
          CompareReadings("in small reads", failure, *record, trickled_failure, *trickled);
      !diff.empty()) {
    return diff;
  }

  // A read error somewhere (which byte depends on the input): the complete lines before it count.
  const std::size_t error_at = source.size() * 7919 % (source.size() + 1);
  auto broken = std::make_unique<LanguageRecord>();
  TrickleSource breaking(source, error_at);
  const std::optional<Failure> broken_failure = ReadSource(breaking, *broken);
  const Reading broken_model = ModelReading(source, error_at);
  if (std::string diff =
          CompareReadings("with a read error at byte " + std::to_string(error_at), broken_failure,
                          *broken, broken_model.failure, *broken_model.record);
      !diff.empty()) {
    return diff;
  }
  if (failure) return "";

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
