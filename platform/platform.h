// Everything the compiler and its companion command ask of the operating system.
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
#include "textutil/terminal.h"

namespace mivota {

// Which file an open source is, to tell whether an output path names it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

struct OpenedSource {
  std::unique_ptr<ByteSource> bytes;
  FileIdentity identity;
  std::uint64_t size = 0;  // when it was opened: room for reading it whole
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

// What stands at a path, links followed.
struct FileStatus {
  FileKind kind = FileKind::kNothing;
  FileIdentity identity;
};

// How the name of a replaced file came about, which decides what is done with what stands there.
enum class OutputNaming {
  // A name the program makes up (an output name derived from an input): what stands there is
  // looked at without following a link. Nothing there or a symbolic link (live or dangling) is
  // replaced by a new file with the mode of a plain create (0666 less the umask); a regular
  // file this user may write is replaced and keeps its mode & 0777; anything else (a read-only
  // file, a directory, a FIFO, a device, a socket) is refused.
  kDerived,
  // A path the user named (-o FILE): links are followed. A regular file or nothing there is
  // replaced all or nothing as a derived name is (through a link, the file it leads to); a FIFO
  // or a character device (/dev/null, /dev/stdout) is written directly, never created nor
  // truncated; a directory, a dangling link and anything else are refused.
  kUserNamed,
  // A new file the user named (-o NEW), which nothing may stand at: a FIFO or a character
  // device (links followed) is written directly as for kUserNamed; anything else that stands
  // there (a file, a link, a directory) is refused with EEXIST. Nothing is ever replaced, also
  // not what comes to stand at the name while the file is written: the final link to the name
  // then fails with EEXIST, and the new file is dropped.
  kNew,
};

// The outcome of an advisory lock on a file that is read and then replaced (LockFile).
struct LockResult {
  enum class Status {
    kHeld,     // the lock is held, and the path names the file locked
    kNone,     // no regular file to lock: nothing there, a stream, or no permission to open it
    kChanged,  // the path names another file now, or none: what was opened was replaced
    kFailed,   // the lock could not be taken; `error` says why
  };
  Status status = Status::kNone;
  int error = 0;
  FileIdentity identity;  // of the file locked, when held
};

// The two standard streams a command writes to.
enum class StandardStream { kOutput, kError };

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

// A temporary file without a name, to write and read back at offsets; it goes when dropped.
class ScratchFile {
 public:
  virtual ~ScratchFile() = default;
  // Writes every byte of `bytes` at `offset`; 0, or the system's error number.
  virtual int WriteAt(std::uint64_t offset, std::span<const std::byte> bytes) = 0;
  // Reads `bytes.size()` bytes from `offset`; 0, or the system's error number (EIO when the file
  // ends before them).
  virtual int ReadAt(std::uint64_t offset, std::span<std::byte> bytes) = 0;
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

  // What the companion command asks besides.

  // Opens what is read as it delivers (a FIFO, a character device, a socket's path), without
  // waiting for a writer; each read then waits for bytes or the end, or for a held signal that
  // ends the run (the read fails with EINTR). Nothing when it cannot be opened; `*error` says why.
  virtual std::unique_ptr<ByteSource> OpenStream(const std::string& path, int* error) = 0;
  // Standard input, read as a stream; never closed.
  virtual std::unique_ptr<ByteSource> OpenStandardInput() = 0;
  // What stands at `path`, links followed; nothing when nothing does or it cannot be looked at,
  // `*error` then saying why.
  virtual std::optional<FileStatus> StatusOf(const std::string& path, int* error = nullptr) = 0;
  // Makes the directory `path` (not those above it); 0, or the system's error number (EEXIST
  // when something stands there).
  virtual int MakeDirectory(const std::string& path) = 0;
  // The absolute path of the working directory; empty when it cannot be told.
  virtual std::string WorkingDirectory() = 0;
  // `path` made absolute, with the links of the part of it that exists resolved; nothing when
  // that cannot be done.
  virtual std::optional<std::string> ResolvedPath(const std::string& path) = 0;

  // The replacement of the file a path names, as `naming` says, in place of BeginReplace: the
  // same steps follow (WriteReplacement, CommitReplacement, AbandonReplacement). kSameFile when it
  // is the file `*keep`.
  virtual ReplaceResult BeginReplacePath(const std::string& path, OutputNaming naming,
                                         const FileIdentity* keep) = 0;

  // Opens `path` (links followed), waits until no other holds its advisory lock, takes it and
  // looks whether `path` still names the file it opened. One lock at a time: a lock held is let
  // go first. Nothing is locked but on kHeld.
  virtual LockResult LockFile(const std::string& path) = 0;
  // Lets go of the lock held, if one is.
  virtual void UnlockFile() = 0;

  // Writes every byte of `bytes` to a standard stream, waiting while it takes none; 0, or the
  // system's error number of the write that failed. Allocates nothing.
  virtual int WriteStandard(StandardStream stream, std::string_view bytes) = 0;
  // The terminal a standard stream is, by the locale of the environment; nothing for a pipe, a
  // file or a device.
  virtual std::optional<TerminalKind> StandardTerminal(StandardStream stream) = 0;

  // A new temporary file without a name in the temporary directory (TMPDIR, else /tmp), readable
  // by this user alone; nothing when it cannot be made, `*error` then saying why.
  virtual std::unique_ptr<ScratchFile> OpenScratchFile(int* error) = 0;
};

// A Platform that hands every call to another: a caller overrides the few it changes.
class PlatformWrapper : public Platform {
 public:
  explicit PlatformWrapper(Platform& target) : target_(target) {}
  Platform& target() const { return target_; }

  std::vector<std::string> ListMatches(const std::string& dir, std::string_view pattern) override {
    return target_.ListMatches(dir, pattern);
  }
  std::optional<OpenedSource> OpenSource(const std::string& path, int* error = nullptr) override {
    return target_.OpenSource(path, error);
  }
  bool IsSameFile(const std::string& path, const FileIdentity& identity) override {
    return target_.IsSameFile(path, identity);
  }
  ReplaceResult BeginReplace(const std::string& dir, const std::string& name,
                             const FileIdentity& keep) override {
    return target_.BeginReplace(dir, name, keep);
  }
  ReplaceResult WriteReplacement(std::span<const std::uint8_t> bytes) override {
    return target_.WriteReplacement(bytes);
  }
  ReplaceResult CommitReplacement() override { return target_.CommitReplacement(); }
  void AbandonReplacement() override { target_.AbandonReplacement(); }
  void WriteLine(std::span<const ConsoleText> pieces) override { target_.WriteLine(pieces); }
  void WriteOutOfMemory() override { target_.WriteOutOfMemory(); }
  std::unique_ptr<ByteSource> OpenStream(const std::string& path, int* error) override {
    return target_.OpenStream(path, error);
  }
  std::unique_ptr<ByteSource> OpenStandardInput() override { return target_.OpenStandardInput(); }
  std::optional<FileStatus> StatusOf(const std::string& path, int* error = nullptr) override {
    return target_.StatusOf(path, error);
  }
  int MakeDirectory(const std::string& path) override { return target_.MakeDirectory(path); }
  std::string WorkingDirectory() override { return target_.WorkingDirectory(); }
  std::optional<std::string> ResolvedPath(const std::string& path) override {
    return target_.ResolvedPath(path);
  }
  ReplaceResult BeginReplacePath(const std::string& path, OutputNaming naming,
                                 const FileIdentity* keep) override {
    return target_.BeginReplacePath(path, naming, keep);
  }
  LockResult LockFile(const std::string& path) override { return target_.LockFile(path); }
  void UnlockFile() override { target_.UnlockFile(); }
  int WriteStandard(StandardStream stream, std::string_view bytes) override {
    return target_.WriteStandard(stream, bytes);
  }
  std::optional<TerminalKind> StandardTerminal(StandardStream stream) override {
    return target_.StandardTerminal(stream);
  }
  std::unique_ptr<ScratchFile> OpenScratchFile(int* error) override {
    return target_.OpenScratchFile(error);
  }

 private:
  Platform& target_;
};

}  // namespace mivota
