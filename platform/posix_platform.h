// The Platform of a POSIX system (Linux first).
#pragma once

#include <string>

#include "platform/platform.h"

namespace mivota {

class PosixPlatform final : public Platform {
 public:
  // Ignores SIGPIPE and SIGXFSZ (a closed console or a file-size limit then shows as a failed
  // write) and looks at once whether standard output is a UTF-8 terminal. Allocates nothing, so
  // that memory running out later, inside the run, is reported by the run.
  PosixPlatform();

  std::vector<std::string> ListMatches(const std::string& dir, std::string_view pattern) override;
  std::optional<OpenedSource> OpenSource(const std::string& path) override;
  bool IsSameFile(const std::string& path, const FileIdentity& identity) override;
  ReplaceResult ReplaceFile(const std::string& dir, const std::string& name,
                            std::span<const std::uint8_t> image) override;
  void WriteLine(std::span<const ConsoleText> pieces) override;
  void WriteOutOfMemory() override;

 private:
  enum class ConsoleMode { kBytes, kUtf8Terminal, kOtherTerminal };
  ConsoleMode console_mode_ = ConsoleMode::kBytes;
  std::string line_;  // reused for every console line
};

}  // namespace mivota
