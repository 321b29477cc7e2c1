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

void PrintFailure(Platform& platform, const Failure& failure) {
  const MessageInfo info = Describe(failure.message);
  switch (info.form) {
    case MessageForm::kPlain:
      PrintMessage(platform, info.text);
      break;
    case MessageForm::kWithName:
      PrintMessage(platform, info.text, failure.name);
      break;
    case MessageForm::kLineNumbered: {
      char digits[8];
      const auto end = std::to_chars(digits, digits + sizeof digits, failure.line_no).ptr;
      PrintMessage(platform, info.text, {digits, static_cast<std::size_t>(end - digits)},
                   Kind::kCp437);
      break;
    }
  }
  if (failure.caret) {
    PrintPlain(platform, failure.caret->text.view());
    const std::string caret = std::string(failure.caret->position, ' ') + '^';
    PrintPlain(platform, caret);
  }
}

}  // namespace mivota
