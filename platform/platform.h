// Everything the compiler asks of the operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "source/byte_source.h"

namespace mivota {

// Which file an open source is, to tell whether an output path names it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

struct OpenedSource {
  std::unique_ptr<ByteSource> bytes;
  FileIdentity identity;
};

// One piece of a console line. Code page 437 text (messages, texts of a source) and names from
// the command line or the file system are shown differently on a UTF-8 terminal.
struct ConsoleText {
  enum class Kind { kCp437, kName };
  std::string_view bytes;
  Kind kind = Kind::kCp437;
};

struct ReplaceResult {
  enum class Status {
    kReplaced,      // the file stands complete under its name
    kNotCreated,    // nothing was created: a read-only file, a directory, no permission, ...
    kWriteFailed,   // `written` bytes went out before a write failed
    kFinishFailed,  // every byte was written, but closing or naming the file failed
  };
  Status status = Status::kReplaced;
  std::size_t written = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // The names in `dir` ("" is the current directory) that match `pattern` ("*" any run of bytes,
  // "?" one byte), "." and ".." excepted, in ascending byte order. Empty when the directory cannot
  // be listed.
  virtual std::vector<std::string> ListMatches(const std::string& dir,
                                               std::string_view pattern) = 0;

  // Opens a regular file for reading, without blocking on anything else. Nothing when it is
  // missing, unreadable or no regular file; `*error`, when given, then holds why: the system's
  // error number of the call that failed, or 0 for a path that names something other than a
  // regular file (a directory, a FIFO, a device).
  virtual std::optional<OpenedSource> OpenSource(const std::string& path, int* error = nullptr) = 0;

  // Whether `path` (links followed) is the file `identity`.
  virtual bool IsSameFile(const std::string& path, const FileIdentity& identity) = 0;

  // Puts `image` under the name `name` in `dir`, all or nothing: a previous file of that name keeps
  // its bytes unless every byte of the new one was written, and no other file is left behind. A
  // replaced regular file passes on its permission bits (mode & 0777) and nothing else.
  virtual ReplaceResult ReplaceFile(const std::string& dir, const std::string& name,
                                    std::span<const std::uint8_t> image) = 0;

  // Writes one console line (the pieces, then CR LF) before returning. Failures are ignored.
  virtual void WriteLine(std::span<const ConsoleText> pieces) = 0;

  // The report of exhausted memory, after which the process ends at once: removes the temporary
  // name that a ReplaceFile in progress may hold, and writes the line "Runtime error 203". Needs no
  // memory.
  virtual void WriteOutOfMemory() = 0;
};

}  // namespace mivota
