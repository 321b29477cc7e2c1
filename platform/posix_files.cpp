// Files: sources opened for reading, and the replacement of a language file through the
// directory of the run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/fd.h"
#include "platform/posix_platform.h"
#include "textutil/path.h"

namespace mivota {
namespace {

// A source as long as it was when it was opened: once the size that fstat gave has been read, the
// end is reported without another read. A file that turns out shorter ends where its reads end;
// a size of 0 (as some special file systems give) is no promise, and the reads decide.
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, off_t size)
      : fd_(fd), left_(size > 0 ? static_cast<std::uint64_t>(size) : 0) {}
  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    if (sized_ && left_ == 0) return 0;
    for (;;) {
      const ssize_t n = ::read(fd_.get(), buffer, size);
      if (n > 0) left_ -= std::min(left_, static_cast<std::uint64_t>(n));
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return std::nullopt;
    }
  }

 private:
  Fd fd_;
  std::uint64_t left_;
  bool sized_ = left_ != 0;
};

}  // namespace

PosixPlatform::~PosixPlatform() {
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

// A replacement in progress goes on in the directory it began in: the compiler opens no other
// between the begin and the commit of an output.
int PosixPlatform::DirectoryFd(std::string_view dir) {
  if (dir_fd_ >= 0 && dir == dir_) return dir_fd_;
  if (dir_fd_ >= 0) ::close(dir_fd_);
  dir_ = dir;
  dir_fd_ = ::open(dir_.empty() ? "." : dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  replacement_.ForgetDirectory();
  return dir_fd_;
}

std::optional<OpenedSource> PosixPlatform::OpenSource(const std::string& path, int* error) {
  // Opened from its directory, which the search opened already: a source is found the same way
  // alone and in a batch, also where its whole path would be too long for the system.
  const PathSplit split = SplitPath(path);
  const std::size_t name_at = split.dir.size();
  const auto failed = [error](int reason) -> std::optional<OpenedSource> {
    if (error != nullptr) *error = reason;
    return std::nullopt;
  };
  const int dir_fd = DirectoryFd(split.dir);
  if (dir_fd < 0) return failed(errno);
  if (split.name.empty()) return failed(0);  // "dir/" names no regular file
  // O_NONBLOCK: opening a FIFO or a device must not wait for a writer.
  const int fd =
      ::openat(dir_fd, path.c_str() + name_at, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  Fd owned(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode)) return failed(0);
  auto source = std::make_unique<FileSource>(owned.Release(), st.st_size);
  return OpenedSource{
      std::move(source),
      {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
}

bool PosixPlatform::IsSameFile(const std::string& path, const FileIdentity& identity) {
  const PathSplit split = SplitPath(path);
  const int dir_fd = DirectoryFd(split.dir);
  struct stat st;
  const bool found = dir_fd < 0 || split.name.empty()
                         ? ::stat(path.c_str(), &st) == 0
                         : ::fstatat(dir_fd, path.c_str() + split.dir.size(), &st, 0) == 0;
  return found && static_cast<std::uint64_t>(st.st_dev) == identity.device &&
         static_cast<std::uint64_t>(st.st_ino) == identity.inode;
}

ReplaceResult PosixPlatform::BeginReplace(const std::string& dir, const std::string& name,
                                          const FileIdentity& keep) {
  const int dir_fd = DirectoryFd(dir);
  if (dir_fd < 0) return {ReplaceResult::Status::kNotCreated, 0, errno};
  return replacement_.Begin(dir_fd, name, &keep);
}

ReplaceResult PosixPlatform::WriteReplacement(std::span<const std::uint8_t> bytes) {
  return replacement_.Write(bytes);
}

ReplaceResult PosixPlatform::CommitReplacement() { return replacement_.Commit(); }

void PosixPlatform::AbandonReplacement() { replacement_.Abandon(); }

}  // namespace mivota
