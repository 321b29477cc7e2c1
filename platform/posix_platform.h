// The Platform of a POSIX system (Linux first).
#pragma once

#include <limits.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/platform.h"

namespace mivota {

// The hidden temporary name that a new file stands under between its creation (or its link) and
// its rename, held in fixed room, so that the report of exhausted memory can remove it without
// allocating. `dir_fd` is -1 while there is none.
struct PendingName {
  int dir_fd = -1;
  char name[NAME_MAX + 1] = {};
};

// Removes the pending name, if there is one.
void DropPendingName(PendingName& pending);

class PosixPlatform final : public Platform {
 public:
  // Ignores SIGPIPE and SIGXFSZ (a closed console or a file-size limit then shows as a failed
  // write) and looks at once whether standard output is a UTF-8 terminal. Allocates nothing, so
  // that memory running out later, inside the run, is reported by the run.
  PosixPlatform();
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  std::vector<std::string> ListMatches(const std::string& dir, std::string_view pattern) override;
  std::optional<OpenedSource> OpenSource(const std::string& path, int* error = nullptr) override;
  bool IsSameFile(const std::string& path, const FileIdentity& identity) override;
  ReplaceResult ReplaceFile(const std::string& dir, const std::string& name,
                            std::span<const std::uint8_t> image) override;
  void WriteLine(std::span<const ConsoleText> pieces) override;
  void WriteOutOfMemory() override;

 private:
  enum class ConsoleMode { kBytes, kUtf8Terminal, kOtherTerminal };
  ConsoleMode console_mode_ = ConsoleMode::kBytes;
  std::string line_;  // reused for every console line

  // What stood at an output name when IsSameFile looked at it (without following a link), for
  // the ReplaceFile of the same name that follows at once.
  struct Lookup {
    std::string dir;
    std::string name;
    int error = 0;  // 0, or the errno of the failed look-up
    mode_t mode = 0;
  };

  // A descriptor (O_PATH) of `dir`, kept open for the listing, the sources and the outputs of the
  // run: one open for a whole batch rather than one per file, and every file found from it, so
  // that no path longer than the system takes is ever needed. -1 when it cannot be opened.
  int DirectoryFd(std::string_view dir);

  std::string dir_;
  int dir_fd_ = -1;
  std::optional<mode_t> new_file_mode_;  // the mode an unnamed file gets in `dir_`, once seen
  std::optional<Lookup> lookup_;
  bool link_by_descriptor_ = true;  // false once linkat(AT_EMPTY_PATH) was refused
  bool unnamed_files_ = true;       // false once a finished unnamed file could not be named
  PendingName pending_;
};

}  // namespace mivota
