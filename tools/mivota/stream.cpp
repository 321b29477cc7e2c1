/*
 * Holds back standard output in a buffer, passes standard error straight on, and recasts text for
 * a terminal on the way. Write ignores a stream that has failed, flushes standard output before
 * anything goes to standard error, and then hands Put either the bytes as they are or their
 * terminal form, built in shown_. Put fills the buffer or goes by way of Flush to WriteOut, the
 * one place that calls the platform's write and keeps its error. Both streams share one platform,
 * so Bind has to come before any output that is meant to arrive.
 */
#include "tools/mivota/stream.h"

#include <cerrno>
#include <cstring>

#include "textutil/path.h"
#include "tools/mivota/options.h"
#include "tools/mivota/report.h"

namespace mivota::tool {
namespace {

// Room of its own, so that the report of exhausted memory can write it out.
char output_buffer[64 * 1024];

// Appends `bytes`, a piece between line ends, as a terminal of `kind` is to be shown it.
void AppendPiece(std::string& out, std::string_view bytes, Text text, TerminalKind kind) {
  AppendForTerminal(out, bytes, text == Text::kCp437 ? TerminalText::kCp437 : TerminalText::kBytes,
                    kind);
}

std::string ShownName(Stream& stream, std::string_view name) {
  const std::string quoted = QuotedName(name);
  const std::optional<TerminalKind> terminal = stream.terminal();
  if (!terminal) return quoted;
  std::string shown;
  AppendForTerminal(shown, quoted, TerminalText::kBytes, *terminal);
  return shown;
}

}  // namespace

Platform* Stream::platform_ = nullptr;

Stream& Stream::Output() {
  static Stream stream(StandardStream::kOutput, sizeof output_buffer);
  return stream;
}

Stream& Stream::Error() {
  static Stream stream(StandardStream::kError, 0);
  return stream;
}

void Stream::Bind(Platform* platform) {
  platform_ = platform;
  for (Stream* stream : {&Output(), &Error()}) {
    stream->used_ = 0;
    stream->error_ = 0;
    stream->looked_ = false;
    stream->terminal_.reset();
  }
}

Stream::Stream(StandardStream which, std::size_t buffer_size)
    : which_(which), buffer_(buffer_size != 0 ? output_buffer : nullptr), capacity_(buffer_size) {}

std::optional<TerminalKind> Stream::terminal() {
  if (!looked_) {
    if (platform_ == nullptr) return std::nullopt;
    terminal_ = platform_->StandardTerminal(which_);
    looked_ = true;
  }
  return terminal_;
}

void Stream::Write(std::string_view bytes, Text text) {
  if (error_ != 0 || bytes.empty()) return;
  if (this != &Output()) Output().Flush();  // on one terminal the two keep their order
  const std::optional<TerminalKind> kind = terminal();
  if (!kind) {
    Put(bytes);
    return;
  }
  // The line ends the command writes pass; everything between them is shown for the terminal.
  const std::string_view line_end = text == Text::kCp437 ? "\r\n" : "\n";
  shown_.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t keep = 0;
    // "a\tb\n" as kUtf8 stops only at the LF: "a\tb" goes through AppendPiece and the LF is copied
    // as it is. As kCaretLines it stops at the TAB too. As kCp437 a lone LF is no line end and
    // stays in the piece.
    if (bytes.substr(i).starts_with(line_end)) {
      keep = line_end.size();
    } else if (text == Text::kCaretLines && bytes[i] == '\t') {
      keep = 1;
    }
    if (keep == 0) {
      ++i;
      continue;
    }
    AppendPiece(shown_, bytes.substr(start, i - start), text, *kind);
    shown_.append(bytes.substr(i, keep));
    i += keep;
    start = i;
  }
  AppendPiece(shown_, bytes.substr(start), text, *kind);
  Put(shown_);
}

void Stream::Put(std::string_view bytes) {
  // With 60000 bytes held, 6000 more would pass 65536, so the 60000 are flushed and the 6000 start
  // the buffer anew; 70000 would be written out directly. Standard error has capacity 0 and takes
  // that direct way.
  if (used_ + bytes.size() <= capacity_) {
    std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return;
  }
  Flush();
  if (bytes.size() < capacity_) {
    std::memcpy(buffer_, bytes.data(), bytes.size());
    used_ = bytes.size();
  } else {
    WriteOut(bytes);
  }
}

bool Stream::Flush() {
  const std::size_t used = used_;
  // Cleared before the write, so that bytes of a failed flush are dropped and not tried again.
  used_ = 0;
  WriteOut({buffer_, used});
  return error_ == 0;
}

void Stream::WriteOut(std::string_view bytes) {
  if (error_ == 0 && !bytes.empty() && platform_ != nullptr) {
    error_ = platform_->WriteStandard(which_, bytes);
  }
}

std::string NameForErrors(std::string_view name) { return ShownName(Stream::Error(), name); }

std::string NameForOutput(std::string_view name) { return ShownName(Stream::Output(), name); }

int FinishOutput(int status) {
  Stream& out = Stream::Output();
  if (!out.Flush() && out.error() != EPIPE) {
    PrintError(SystemFailure("standard output", "cannot write", out.error()));
  }
  // Asked after the report above, so that a failure to write that report counts too.
  const bool failed = out.error() != 0 || Stream::Error().error() != 0;
  return failed && status != kUsageError ? 1 : status;
}

}  // namespace mivota::tool
