// What stops a compile: one message of the catalogue and what follows its text. The reader and
// the writer return a Failure; the driver alone turns it into console lines and an exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "textutil/counted_string.h"

namespace mivota {

enum class Message {
  kCouldntOpen,
  kErrorReading,
  kMissingQuote,
  kUnrecognisedInfo,
  kIllegalStringTag,
  kMissingArgument,
  kUnknownIdentifier,
  kCouldntWrite,
  kErrorWritingHeader,
  kErrorWritingIndex,
  kErrorWritingFile,
  kFileTooLarge,
};

// How a message line is made: the text alone, the text and a name or path, or the text and the
// line number.
enum class MessageForm { kPlain, kWithName, kLineNumbered };

struct MessageInfo {
  std::string_view text;  // what is wrong, the bytes after the message mark: "Missing \""
  MessageForm form;
  // Of a line-numbered message, the words between its text and the number: " in line #".
  std::string_view line_words = {};
};

MessageInfo Describe(Message message);

// The text of a string line as the placeholder check left it, and the position (from 1) of the
// faulty "%": the two unmarked lines shown under a placeholder fault.
struct CaretReport {
  Str255 text;
  std::size_t position = 0;
};

struct Failure {
  Failure(Message m) : message(m) {}  // NOLINT: a plain message converts implicitly
  Failure(Message m, std::string path) : message(m), name(std::move(path)) {}
  Failure(Message m, std::uint16_t line, std::optional<CaretReport> report = std::nullopt)
      : message(m), line_no(line), caret(std::move(report)) {}

  Message message;
  std::string name;           // for kWithName: the path that follows the text
  std::uint16_t line_no = 0;  // for kLineNumbered
  // For kLineNumbered: the byte of the line (from 1) at which the reader stopped: where it
  // looked for a double quote, the tag, or the faulty "%" of a placeholder.
  std::size_t column = 0;
  std::optional<CaretReport> caret;
};

// The message line of `failure` after its mark, as the compiler shows it: the text and what
// follows it, the path of a message with a name or the line number of a line-numbered one
// ("Missing \" in line #12").
std::string FailureText(const Failure& failure);

}  // namespace mivota
