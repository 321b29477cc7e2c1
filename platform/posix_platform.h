// The Platform of a POSIX system (Linux first).
#pragma once

#include <optional>
#include <string>

#include "platform/file_lock.h"
#include "platform/file_replacement.h"
#include "platform/platform.h"
#include "textutil/terminal.h"

namespace mivota {

// What kind of terminal the descriptor `fd` is, by the locale of the environment (LC_ALL,
// LC_CTYPE, LANG); nothing when it is no terminal.
std::optional<TerminalKind> TerminalOf(int fd);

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
  ReplaceResult BeginReplace(const std::string& dir, const std::string& name,
                             const FileIdentity& keep) override;
  ReplaceResult WriteReplacement(std::span<const std::uint8_t> bytes) override;
  ReplaceResult CommitReplacement() override;
  void AbandonReplacement() override;
  void WriteLine(std::span<const ConsoleText> pieces) override;
  void WriteOutOfMemory() override;
  std::unique_ptr<ByteSource> OpenStream(const std::string& path, int* error) override;
  std::unique_ptr<ByteSource> OpenStandardInput() override;
  std::optional<FileStatus> StatusOf(const std::string& path, int* error = nullptr) override;
  int MakeDirectory(const std::string& path) override;
  std::string WorkingDirectory() override;
  std::optional<std::string> ResolvedPath(const std::string& path) override;
  ReplaceResult BeginReplacePath(const std::string& path, OutputNaming naming,
                                 const FileIdentity* keep) override;
  LockResult LockFile(const std::string& path) override;
  void UnlockFile() override;
  int WriteStandard(StandardStream stream, std::string_view bytes) override;
  std::optional<TerminalKind> StandardTerminal(StandardStream stream) override;
  std::unique_ptr<ScratchFile> OpenScratchFile(int* error) override;

 private:
  enum class ConsoleMode { kBytes, kUtf8Terminal, kOtherTerminal };
  ConsoleMode console_mode_ = ConsoleMode::kBytes;
  std::string line_;  // reused for every console line

  // A descriptor (O_PATH) of `dir`, kept open for the listing, the sources and the outputs of the
  // run: one open for a whole batch rather than one per file, and every file found from it, so
  // that no path longer than the system takes is ever needed. -1 when it cannot be opened.
  int DirectoryFd(std::string_view dir);

  std::string dir_;
  int dir_fd_ = -1;
  // One for every output of the run, so that what it learns of the directory and the file
  // system (the mode of new files, how unnamed files are named) is learnt once.
  FileReplacement replacement_;
  // The replacement of a path (BeginReplacePath), and the one that the steps go to.
  FileReplacement named_;
  FileReplacement* replacing_ = &replacement_;
  FileLock lock_;
};

}  // namespace mivota
