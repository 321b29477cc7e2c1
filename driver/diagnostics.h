// Console lines of the compiler: the banner, the usage text, progress lines and the lines that
// report a failure. Every message line begins with the mark 0xFE 0x20.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "langdata/failure.h"
#include "platform/platform.h"

namespace mivota {

inline constexpr std::string_view kMessageMark = "\xFE ";

void PrintBanner(Platform& platform);
void PrintUsage(Platform& platform);

// A marked message: `text` alone, or `text` followed by `name` (a file name or path).
void PrintMessage(Platform& platform, std::string_view text);
void PrintMessage(Platform& platform, std::string_view text, std::string_view name,
                  ConsoleText::Kind name_kind = ConsoleText::Kind::kName);

// The message line of a failure after its mark (FailureText), in the pieces a console shows
// differently: the catalogue text with the words before a line number, and what follows it (the
// path of a message with a name, the line number of a line-numbered one, or nothing). Formatting
// allocates nothing; the pieces view `failure`, which must outlive this object.
class FailureLine {
 public:
  explicit FailureLine(const Failure& failure);

  std::string_view text() const { return text_; }
  std::string_view line_words() const { return line_words_; }
  std::string_view detail() const;
  ConsoleText::Kind detail_kind() const { return detail_kind_; }

 private:
  std::string_view text_;
  std::string_view line_words_;
  std::string_view name_;  // the name that follows, for a message with a name
  std::array<char, 8> digits_{};
  std::size_t digit_count_ = 0;
  ConsoleText::Kind detail_kind_ = ConsoleText::Kind::kName;
};

// The message line of `failure` and, for a placeholder fault, the two lines of its caret report.
void PrintFailure(Platform& platform, const Failure& failure);

}  // namespace mivota
