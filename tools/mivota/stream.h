// Standard output and standard error of the mivota commands: every byte a command writes goes
// through here. Each stream looks once, by its own descriptor, whether it is a terminal. A pipe or
// a file gets the bytes exactly (but names, which every line writes as QuotedName has them); a
// terminal is shown no control byte but the line ends the command writes (and the TAB of a caret
// report), each other one as its code page 437 glyph, or "?" where the terminal's locale is not
// UTF-8. A write that fails is kept, not thrown: nothing more goes to
// that stream, and the command's end turns it into the exit status (FinishOutput).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "textutil/terminal.h"

namespace mivota::tool {

// What a piece of output is, which decides what a terminal is shown.
enum class Text {
  kUtf8,        // UTF-8 (or bytes) with LF line ends: reports, --help, JSON, convert --to-utf8
  kCaretLines,  // the same, where a TAB stays a TAB: the source line and caret line of a report
  kCp437,       // code page 437 with CR LF line ends: sources, shown as their characters
};

class Stream {
 public:
  static Stream& Output();  // standard output, buffered until Flush or a full buffer
  static Stream& Error();   // standard error, written at once (after what Output holds)
  // Makes both write through `platform` from now on, afresh: nothing buffered, no failed write
  // kept, the terminal looked at again. Main binds them to the platform of the run before the
  // command runs, a test to its own. Until then (and once bound to nothing) a stream is no
  // terminal, and what is written to it goes nowhere (as in a fuzz check, which looks only at
  // the texts).
  static void Bind(Platform* platform);

  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Writes `bytes`, each call's text shown whole on a terminal (a line end is never split
  // between two calls). Does nothing once a write of this stream failed.
  void Write(std::string_view bytes, Text text);
  // Writes what is buffered, allocating nothing (also for the report of exhausted memory); false
  // when a write of this stream failed, now or before.
  bool Flush();
  // The system's error number of the first write that failed; 0 while none did.
  int error() const { return error_; }
  // The terminal this stream is; nothing for a pipe, a file or a device.
  std::optional<TerminalKind> terminal();

 private:
  Stream(StandardStream which, std::size_t buffer_size);
  void Put(std::string_view bytes);
  void WriteOut(std::string_view bytes);

  static Platform* platform_;
  StandardStream which_;
  char* buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  int error_ = 0;
  bool looked_ = false;
  std::optional<TerminalKind> terminal_;
  std::string shown_;  // what a terminal is shown of one call, reused
};

// `name` (a path from the command line or the file system) as a line on standard error shows it,
// to a pipe or a terminal: quoted where it holds a control byte, '"' or '\' (QuotedName, the one
// rule for a name in a line), so that no name breaks or forges a line; a terminal is shown its
// other bytes as every text. NameForOutput is the same for standard output. A JSON document
// escapes names its own way and takes them raw.
std::string NameForErrors(std::string_view name);
std::string NameForOutput(std::string_view name);

// Ends the output of a command that returns `status`: flushes standard output and returns the
// exit status. A failed write makes it 1 (2, bad usage, stays): a closed pipe (EPIPE) quietly,
// any other failure of standard output with "mivota: standard output: cannot write: REASON" on
// standard error.
int FinishOutput(int status);

}  // namespace mivota::tool
