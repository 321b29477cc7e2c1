#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace mivota {
namespace {

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

FileLock::Status FileLock::Lock(const std::string& path) {
  Unlock();
  error_ = 0;
  // O_NONBLOCK: opening a FIFO or a device must not wait for a writer. What cannot be opened is
  // left to the read, which reports it as it reports any input.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return Status::kNone;
  struct stat opened;
  if (::fstat(fd.get(), &opened) != 0) {
    error_ = errno;
    return Status::kFailed;
  }
  if (!S_ISREG(opened.st_mode)) return Status::kNone;
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      error_ = errno;
      return Status::kFailed;
    }
  }
  struct stat now;
  if (::stat(path.c_str(), &now) != 0 || now.st_dev != opened.st_dev ||
      now.st_ino != opened.st_ino) {
    return Status::kChanged;
  }
  fd_ = std::move(fd);
  identity_ = IdentityOf(opened);
  return Status::kHeld;
}

}  // namespace mivota
