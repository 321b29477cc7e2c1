/*
 * Turns a failure into its message text in two steps: a fixed table gives the words and the form
 * of each message, and the form decides whether a name, a line number or nothing follows. The
 * column and the caret report play no part here.
 */
#include "langdata/failure.h"

namespace mivota {

namespace {

constexpr std::string_view kInLine = " in line #";
constexpr std::string_view kOnLine = " on line #";

}  // namespace

// The views returned point into string literals, so they outlive the call.
MessageInfo Describe(Message message) {
  using F = MessageForm;
  switch (message) {
    case Message::kCouldntOpen:
      return {"Couldn't open ", F::kWithName};
    case Message::kErrorReading:
      return {"Error reading ", F::kWithName};
    case Message::kMissingQuote:
      return {"Missing \"", F::kLineNumbered, kInLine};
    case Message::kUnrecognisedInfo:
      return {"Unrecognised info", F::kLineNumbered, kOnLine};
    case Message::kIllegalStringTag:
      return {"Illegal StringTag", F::kLineNumbered, kInLine};
    case Message::kMissingArgument:
      return {"Missing argument", F::kLineNumbered, kInLine};
    case Message::kUnknownIdentifier:
      return {"Unknown indentifier", F::kLineNumbered, kInLine};
    case Message::kCouldntWrite:
      return {"Couldn't write languagefile.", F::kPlain};
    case Message::kErrorWritingHeader:
      return {"Error writing language header.", F::kPlain};
    case Message::kErrorWritingIndex:
      return {"Error writing index.", F::kPlain};
    case Message::kErrorWritingFile:
      return {"Error writing language file.", F::kPlain};
    case Message::kFileTooLarge:
      return {"Language file too large.", F::kPlain};
  }
  // Reached only by a value outside the enumerators, for which FailureText gives an empty string.
  return {"", F::kPlain};
}

std::string FailureText(const Failure& failure) {
  const MessageInfo info = Describe(failure.message);
  std::string text(info.text);
  switch (info.form) {
    case MessageForm::kPlain:
      break;
    case MessageForm::kWithName:
      // No separator is added, so the table's text must end in its own space.
      text += failure.name;
      break;
    case MessageForm::kLineNumbered:
      text += info.line_words;
      text += std::to_string(failure.line_no);
      break;
  }
  return text;
}

}  // namespace mivota
