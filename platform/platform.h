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

// What stood at a name when a replacement of it began.
enum class FileKind {
  kNothing,
  kRegular,
  kSymlink,  // a link that is replaced, not followed
  kDirectory,
  kFifo,
  kCharDevice,
  kBlockDevice,
  kSocket,
  kOther,
};

// The outcome of one step of a replacement (begin, write, commit). After any status but kDone
// the replacement is over: nothing new is left behind, and what stood at the name is as it was.
struct ReplaceResult {
  enum class Status {
    kDone,          // the step succeeded; after a commit the file stands complete under its name
    kSameFile,      // begin: the name is the file that must not be replaced
    kNotCreated,    // nothing was created: what stands there is not replaced, no permission, ...
    kWriteFailed,   // `written` bytes went out before a write failed
    kFinishFailed,  // every byte was written, but closing or naming the file failed
  };
  Status status = Status::kDone;
  std::size_t written = 0;  // bytes of the new file written so far, over every write
  int error = 0;            // the errno of the failed system call; 0 for a refusal by `found`
  FileKind found = FileKind::kNothing;  // set by begin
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

  // Whether `path` (links followed) is the file `identity`. Only asks; the compiler's own writes
  // get the same answer from BeginReplace.
  virtual bool IsSameFile(const std::string& path, const FileIdentity& identity) = 0;

  // The replacement of one file, in pieces; one at a time. BeginReplace looks once at what stands
  // at `name` in `dir` (without following a link) and decides: kSameFile when it is the file
  // `keep` (links followed, so that the source just read is never written over); kNotCreated
  // when it is no regular file this user may write and no symbolic link (a read-only file, a
  // directory, a FIFO, a device, a socket); else kDone, and nothing is created yet. A replaced
  // regular file passes on its permission bits (mode & 0777) and nothing else; a link or nothing
  // gives a new file the mode of a plain create.
  virtual ReplaceResult BeginReplace(const std::string& dir, const std::string& name,
                                     const FileIdentity& keep) = 0;
  // Adds `bytes` to the new file, which the first call makes (kNotCreated when it cannot be made,
  // as in a directory without write permission). A failed write keeps `written` bytes.
  virtual ReplaceResult WriteReplacement(std::span<const std::uint8_t> bytes) = 0;
  // Gives the new file its name, all or nothing: the file that stood there keeps its bytes
  // unless every byte of the new one was written, and no other file is left behind.
  virtual ReplaceResult CommitReplacement() = 0;
  // Drops the replacement begun, leaving nothing behind; nothing to do without one.
  virtual void AbandonReplacement() = 0;

  // Writes one console line (the pieces, then CR LF) before returning. Failures are ignored.
  virtual void WriteLine(std::span<const ConsoleText> pieces) = 0;

  // The report of exhausted memory, after which the process ends at once: removes the temporary
  // name that a replacement in progress may hold, and writes the line "Runtime error 203". Needs
  // no memory.
  virtual void WriteOutOfMemory() = 0;
};

}  // namespace mivota
