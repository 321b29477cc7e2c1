// The console: lines to standard output, each flushed before the run goes on.
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/posix_platform.h"
#include "textutil/terminal.h"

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

}  // namespace

std::optional<TerminalKind> TerminalOf(int fd) {
  if (::isatty(fd) == 0) return std::nullopt;
  // The locale of the environment, asked without making it the program's own.
  const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return TerminalKind::kOther;
  const char* codeset = ::nl_langinfo_l(CODESET, locale);
  const bool utf8 = codeset != nullptr &&
                    (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  ::freelocale(locale);
  return utf8 ? TerminalKind::kUtf8 : TerminalKind::kOther;
}

PosixPlatform::PosixPlatform() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  if (const std::optional<TerminalKind> terminal = TerminalOf(STDOUT_FILENO)) {
    console_mode_ =
        *terminal == TerminalKind::kUtf8 ? ConsoleMode::kUtf8Terminal : ConsoleMode::kOtherTerminal;
  }
}

void PosixPlatform::WriteLine(std::span<const ConsoleText> pieces) {
  line_.clear();
  for (const ConsoleText& piece : pieces) {
    if (console_mode_ == ConsoleMode::kBytes) {
      line_ += piece.bytes;
    } else {
      // Names are shown as the bytes they are.
      AppendForTerminal(
          line_, piece.bytes,
          piece.kind == ConsoleText::Kind::kCp437 ? TerminalText::kCp437 : TerminalText::kBytes,
          console_mode_ == ConsoleMode::kUtf8Terminal ? TerminalKind::kUtf8 : TerminalKind::kOther);
    }
  }
  line_ += "\r\n";
  WriteAll(line_);
}

void PosixPlatform::WriteOutOfMemory() {
  replacement_.DropPendingName();
  named_.DropPendingName();
  WriteAll("Runtime error 203\r\n");
}

}  // namespace mivota
