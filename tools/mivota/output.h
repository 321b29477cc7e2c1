// Where the mivota commands write: a file replaced all or nothing through the compiler's own
// replacement code, standard output for "-", and the directory of `--output-dir`.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tools/mivota/stream.h"

namespace mivota::tool {

// Output written in pieces as it is produced. "-" is standard output, where each piece goes as it
// comes; any other path is replaced through the compiler's replacement code, which gives the new
// file its name only at Commit, once every byte is there (a previous file of that name keeps its
// bytes until then), and `naming` says what is done with what stands at the name (a name the
// command derived, or one the user gave with -o, where a FIFO or a device is written directly).
// A regular file that one of `inputs` names as well (links followed, so also through a link or
// a second hard link) is refused: the command would replace what it reads.
// Each step returns the report for standard error when it fails, and the output is then over,
// with nothing new left behind. A failure of standard output is reported once, when the command
// ends (FinishOutput): the report returned for it is empty.
class OutputFile {
 public:
  // Every file goes through `platform`, which must outlive the object.
  explicit OutputFile(Platform& platform) : platform_(platform) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Abandons what is not committed.
  ~OutputFile();

  // Begins the output; `text` says how a terminal is shown what goes to standard output.
  std::optional<std::string> Begin(const std::string& path, OutputNaming naming,
                                   Text text = Text::kUtf8,
                                   std::span<const std::string> inputs = {});
  std::optional<std::string> Write(std::string_view bytes);
  std::optional<std::string> Commit();
  // Drops a file not yet named; bytes already written to standard output, a FIFO or a device
  // are gone.
  void Abandon();

 private:
  std::optional<std::string> Failure(const ReplaceResult& result);

  Platform& platform_;
  std::string path_;
  bool to_stdout_ = false;
  bool replacing_ = false;  // a replacement begun and not ended
  Text text_ = Text::kUtf8;
};

// Whether `path` is a regular file that one of `inputs` (but standard input, "-") names too,
// links followed. A FIFO or a device, which is written directly, replaces nothing.
bool IsAnInput(Platform& platform, const std::string& path, std::span<const std::string> inputs);

// What stood at a name that a replacement refused, as a report names it: "a FIFO".
std::string_view FileKindName(FileKind kind);

// Writes `bytes` to `path` at once, as OutputFile writes its pieces.
std::optional<std::string> WriteOutput(Platform& platform, const std::string& path,
                                       std::string_view bytes, OutputNaming naming,
                                       Text text = Text::kUtf8,
                                       std::span<const std::string> inputs = {});

// The same key for two paths of one file to be written: its directory's device and inode (or,
// for a directory not made yet, its absolute path with links resolved as far as they exist) and
// its name, for finding outputs that would replace one another.
std::string OutputKey(Platform& platform, const std::string& path);

// The advisory lock of a file that the command reads and then replaces (Platform::LockFile),
// taken before the file is read and held until the object goes, after the replacement is
// committed.
class RewriteLock {
 public:
  explicit RewriteLock(Platform& platform) : platform_(platform) {}
  RewriteLock(const RewriteLock&) = delete;
  RewriteLock& operator=(const RewriteLock&) = delete;
  ~RewriteLock() {
    if (held_) platform_.UnlockFile();
  }

  // Takes the lock of `path`. On failure returns the report: "mivota: FILE: changed while this
  // command ran: nothing written" when another command replaced the file meanwhile, or
  // "mivota: FILE: cannot lock: REASON".
  std::optional<std::string> Lock(const std::string& path);
  // The same report when the file that was read (`read`, nothing for a stream) is not the one
  // locked: it was replaced between the lock and the read.
  std::optional<std::string> CheckRead(const std::optional<FileIdentity>& read,
                                       const std::string& path) const;

 private:
  Platform& platform_;
  bool held_ = false;
  FileIdentity identity_;
};

// Makes the directory `dir` and those above it that are missing; on failure returns the report.
std::optional<std::string> MakeDirectory(Platform& platform, const std::string& dir);

}  // namespace mivota::tool
