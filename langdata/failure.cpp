/*
 * Gives each message of the catalogue its fixed text and the form that tells a caller what goes
 * after it: nothing, a name or a line number.
 */
#include "langdata/failure.h"

namespace mivota {

MessageInfo Describe(Message message) {
  using F = MessageForm;
  switch (message) {
    case Message::kCouldntOpen:
      // The space at the end parts the text from the name; numbered texts end in "#" instead, so
      // that the number joins on.
      return {"Couldn't open ", F::kWithName};
    case Message::kErrorReading:
      return {"Error reading ", F::kWithName};
    case Message::kMissingQuote:
      return {"Missing \" in line #", F::kLineNumbered};
    case Message::kUnrecognisedInfo:
      return {"Unrecognised info on line #", F::kLineNumbered};
    case Message::kIllegalStringTag:
      return {"Illegal StringTag in line #", F::kLineNumbered};
    case Message::kMissingArgument:
      return {"Missing argument in line #", F::kLineNumbered};
    case Message::kUnknownIdentifier:
      return {"Unknown indentifier in line #", F::kLineNumbered};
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
  // Reached only by a value that is no enumerator. Without a default label, a compiler can warn of
  // a new Message that has no case.
  return {"", F::kPlain};
}

}  // namespace mivota
