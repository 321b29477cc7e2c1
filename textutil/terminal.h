// What a terminal is shown for the bytes a program writes to it, so that no text and no name can
// send it a control sequence. A pipe or a file gets the bytes as they are; these routines are only
// for a stream that is a terminal.
#pragma once

#include <string>
#include <string_view>

namespace mivota {

// A terminal whose locale is UTF-8, or any other (one that takes single bytes).
enum class TerminalKind { kUtf8, kOther };

// What the bytes are.
enum class TerminalText {
  kCp437,  // code page 437 text: on a UTF-8 terminal each byte is shown as its character
  kBytes,  // names and UTF-8 text: shown as the bytes they are
};

// Appends to `out` what a terminal of `kind` is shown for `bytes`. On a UTF-8 terminal every
// control byte (0x00 to 0x1F, 0x7F) becomes its code page 437 glyph (0x1B is U+2190), and so does
// each byte of a C1 control in UTF-8 (0xC2 0x80 to 0xC2 0x9F); code page 437 text is shown as its
// characters. On any other terminal a control byte and 0x80 to 0x9F (the C1 controls of terminals
// that take single bytes, where 0x9B opens a control sequence) become "?". Line ends are the
// caller's: `bytes` is a piece of a line, and a CR or LF in it is shown like any control byte.
void AppendForTerminal(std::string& out, std::string_view bytes, TerminalText text,
                       TerminalKind kind);

}  // namespace mivota
