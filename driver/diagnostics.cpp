/*
 * Builds the console lines as small arrays of pieces on the stack and hands them to
 * Platform::WriteLine. Messages start with the mark piece, while the banner and the caret report
 * go out unmarked through PrintPlain. For a failure, FailureLine first sorts the catalogue text,
 * line words and detail by message form, and PrintFailure then picks the two, three or four piece
 * layout from which of them are empty.
 */
#include "driver/diagnostics.h"

#include <array>
#include <charconv>
#include <string>

namespace mivota {
namespace {

using Kind = ConsoleText::Kind;

void PrintPlain(Platform& platform, std::string_view line) {
  const ConsoleText piece{line};
  platform.WriteLine({&piece, 1});
}

}  // namespace

void PrintBanner(Platform& platform) {
  PrintPlain(platform,
             "Mivota 1.0 Copyright (C) 2026 The Mivota developers. Provided as is, without any "
             "warranty.");
  PrintPlain(platform, "Written by the Mivota developers, released 22 December 2026.");
  PrintPlain(platform, "");
}

void PrintUsage(Platform& platform) {
  PrintMessage(platform, "Usage:  Mivotac <Input FileSpec>");
  PrintMessage(platform, "The output goes to a file LANGUAGE.<LanguageID>");
  PrintMessage(platform, "you may use wildcards in the filespec.");
}

void PrintMessage(Platform& platform, std::string_view text) {
  const std::array<ConsoleText, 2> pieces = {{{kMessageMark}, {text}}};
  platform.WriteLine(pieces);
}

void PrintMessage(Platform& platform, std::string_view text, std::string_view name,
                  Kind name_kind) {
  const std::array<ConsoleText, 3> pieces = {{{kMessageMark}, {text}, {name, name_kind}}};
  platform.WriteLine(pieces);
}

FailureLine::FailureLine(const Failure& failure) {
  const MessageInfo info = Describe(failure.message);
  text_ = info.text;
  switch (info.form) {
    case MessageForm::kPlain:
      break;
    case MessageForm::kWithName:
      name_ = failure.name;
      break;
    case MessageForm::kLineNumbered: {
      line_words_ = info.line_words;
      const auto end =
          std::to_chars(digits_.data(), digits_.data() + digits_.size(), failure.line_no).ptr;
      digit_count_ = static_cast<std::size_t>(end - digits_.data());
      detail_kind_ = Kind::kCp437;
      break;
    }
  }
}

std::string_view FailureLine::detail() const {
  return digit_count_ != 0 ? std::string_view(digits_.data(), digit_count_) : name_;
}

void PrintFailure(Platform& platform, const Failure& failure) {
  const FailureLine line(failure);
  if (!line.line_words().empty()) {
    const std::array<ConsoleText, 4> pieces = {
        {{kMessageMark}, {line.text()}, {line.line_words()}, {line.detail(), line.detail_kind()}}};
    platform.WriteLine(pieces);
  } else if (line.detail().empty()) {
    PrintMessage(platform, line.text());
  } else {
    PrintMessage(platform, line.text(), line.detail(), line.detail_kind());
  }
  if (failure.caret) {
    PrintPlain(platform, failure.caret->text.view());
    // The position counts from zero: 4 gives four spaces and puts the mark under the fifth
    // character.
    const std::string caret = std::string(failure.caret->position, ' ') + '^';
    PrintPlain(platform, caret);
  }
}

}  // namespace mivota
