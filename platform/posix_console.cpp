// The console: lines to standard output, each flushed before the run goes on.
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>

#include "platform/posix_platform.h"
#include "textutil/cp437.h"

namespace mivota {
namespace {

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the console is not tested: a closed pipe changes nothing else
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// 0x80 to 0x9F are the C1 controls of terminals that take single bytes (0x9B opens a control
// sequence there), and 0xC2 0x80 to 0xC2 0x9F the same controls in UTF-8.
bool IsC1Control(unsigned char c) { return c >= 0x80 && c <= 0x9F; }

}  // namespace

PosixPlatform::PosixPlatform() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  if (::isatty(STDOUT_FILENO)) {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset != nullptr &&
                      (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    console_mode_ = utf8 ? ConsoleMode::kUtf8Terminal : ConsoleMode::kOtherTerminal;
  }
}

void PosixPlatform::WriteLine(std::span<const ConsoleText> pieces) {
  line_.clear();
  for (const ConsoleText& piece : pieces) {
    switch (console_mode_) {
      case ConsoleMode::kBytes:
        line_ += piece.bytes;
        break;
      case ConsoleMode::kUtf8Terminal:
        for (std::size_t i = 0; i < piece.bytes.size(); ++i) {
          const auto c = static_cast<unsigned char>(piece.bytes[i]);
          if (piece.kind == ConsoleText::Kind::kCp437 || IsControl(c)) {
            AppendUtf8(line_, Cp437Glyph(c));
          } else if (c == 0xC2 && i + 1 < piece.bytes.size() &&
                     IsC1Control(static_cast<unsigned char>(piece.bytes[i + 1]))) {
            AppendUtf8(line_, Cp437Glyph(c));
            AppendUtf8(line_, Cp437Glyph(static_cast<unsigned char>(piece.bytes[++i])));
          } else {
            line_ += piece.bytes[i];  // names are shown as the bytes they are
          }
        }
        break;
      case ConsoleMode::kOtherTerminal:
        for (const char byte : piece.bytes) {
          const auto c = static_cast<unsigned char>(byte);
          line_ += IsControl(c) || IsC1Control(c) ? '?' : byte;
        }
        break;
    }
  }
  line_ += "\r\n";
  WriteAll(line_);
}

void PosixPlatform::WriteOutOfMemory() {
  replacement_.DropPendingName();
  WriteAll("Runtime error 203\r\n");
}

}  // namespace mivota
