// Files: sources opened for reading, and the replacement of a language file through the
// directory of the run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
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
      {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
      static_cast<std::uint64_t>(st.st_size)};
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
  replacing_ = &replacement_;
  const int dir_fd = DirectoryFd(dir);
  if (dir_fd < 0) return {ReplaceResult::Status::kNotCreated, 0, errno};
  return replacement_.Begin(dir_fd, name, &keep);
}

ReplaceResult PosixPlatform::BeginReplacePath(const std::string& path, OutputNaming naming,
                                              const FileIdentity* keep) {
  replacing_ = &named_;
  return named_.Begin(path, naming, keep);
}

ReplaceResult PosixPlatform::WriteReplacement(std::span<const std::uint8_t> bytes) {
  return replacing_->Write(bytes);
}

ReplaceResult PosixPlatform::CommitReplacement() { return replacing_->Commit(); }

void PosixPlatform::AbandonReplacement() { replacing_->Abandon(); }

std::optional<FileStatus> PosixPlatform::StatusOf(const std::string& path, int* error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (error != nullptr) *error = errno;
    return std::nullopt;
  }
  const FileKind kind = S_ISREG(st.st_mode)    ? FileKind::kRegular
                        : S_ISDIR(st.st_mode)  ? FileKind::kDirectory
                        : S_ISFIFO(st.st_mode) ? FileKind::kFifo
                        : S_ISCHR(st.st_mode)  ? FileKind::kCharDevice
                        : S_ISBLK(st.st_mode)  ? FileKind::kBlockDevice
                        : S_ISSOCK(st.st_mode) ? FileKind::kSocket
                                               : FileKind::kOther;
  return FileStatus{kind,
                    {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
}

int PosixPlatform::MakeDirectory(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

std::string PosixPlatform::WorkingDirectory() {
  std::string dir(PATH_MAX, '\0');
  while (::getcwd(dir.data(), dir.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    dir.resize(dir.size() * 2);
  }
  dir.resize(std::char_traits<char>::length(dir.c_str()));
  return dir;
}

std::optional<std::string> PosixPlatform::ResolvedPath(const std::string& path) {
  std::string absolute = path;
  if (!path.starts_with('/')) {
    const std::string cwd = WorkingDirectory();
    if (cwd.empty()) return std::nullopt;
    absolute = cwd + "/" + path;
  }
  // The longest leading part that exists, with its links resolved, and the rest as it is
  // spelled, without "." and with each ".." taking the part before it.
  std::vector<std::string> rest;
  std::string head = absolute;
  std::string resolved;
  for (;;) {
    if (char* real = ::realpath(head.c_str(), nullptr)) {
      resolved = real;
      std::free(real);
      break;
    }
    const std::size_t slash = head.find_last_of('/');
    if (slash == std::string::npos || head.size() <= 1) return absolute;
    rest.push_back(head.substr(slash + 1));
    head.resize(slash == 0 ? 1 : slash);
  }
  for (auto part = rest.rbegin(); part != rest.rend(); ++part) {
    if (part->empty() || *part == ".") continue;
    if (*part == "..") {
      const std::size_t slash = resolved.find_last_of('/');
      resolved.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
      continue;
    }
    if (!resolved.ends_with('/')) resolved += '/';
    resolved += *part;
  }
  return resolved;
}

LockResult PosixPlatform::LockFile(const std::string& path) {
  LockResult result;
  switch (lock_.Lock(path)) {
    case FileLock::Status::kHeld:
      result.status = LockResult::Status::kHeld;
      result.identity = lock_.identity();
      break;
    case FileLock::Status::kNone:
      result.status = LockResult::Status::kNone;
      break;
    case FileLock::Status::kChanged:
      result.status = LockResult::Status::kChanged;
      break;
    case FileLock::Status::kFailed:
      result.status = LockResult::Status::kFailed;
      result.error = lock_.error();
      break;
  }
  return result;
}

void PosixPlatform::UnlockFile() { lock_.Unlock(); }

}  // namespace mivota
