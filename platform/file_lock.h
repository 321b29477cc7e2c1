// An advisory lock (flock) on a file that a command reads and then replaces, held from before it
// reads the file until after the rename: two such commands on one file take turns, and the later
// one sees that the name no longer stands for the file it opened (the earlier one renamed a new
// file over it) instead of replacing the other's work with a file made from what it read before.
#pragma once

#include <string>

#include "platform/fd.h"
#include "platform/platform.h"

namespace mivota {

class FileLock {
 public:
  enum class Status {
    kHeld,     // the lock is held, and the path names the file locked
    kNone,     // no regular file to lock: nothing there, a stream, or no permission to open it
    kChanged,  // the path names another file now, or none: what was opened was replaced
    kFailed,   // the lock could not be taken; error() says why
  };

  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Lets go of the lock.
  ~FileLock() = default;

  // Opens `path` (links followed) for reading, waits until no other holds its lock, takes it and
  // looks whether `path` still names the file it opened (device and inode). A lock held already
  // is let go first. Nothing is locked but on kHeld.
  Status Lock(const std::string& path);
  // The system's error number of a kFailed lock.
  int error() const { return error_; }
  // Whether the lock is held, and the file locked while it is.
  bool held() const { return static_cast<bool>(fd_); }
  const FileIdentity& identity() const { return identity_; }
  // Lets go of the lock (also when the object goes).
  void Unlock() { fd_.Reset(); }

 private:
  Fd fd_;
  FileIdentity identity_;
  int error_ = 0;
};

}  // namespace mivota
