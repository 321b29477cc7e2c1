// Files: sources opened for reading, language files replaced all or nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include "platform/posix_platform.h"

namespace mivota {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    Reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes the descriptor; false when the close failed.
  bool Reset() {
    if (fd_ < 0) return true;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
  }

 private:
  int fd_;
};

class FileSource final : public ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::read(fd_.get(), buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return std::nullopt;
    }
  }

 private:
  Fd fd_;
};

// Blocks the signals that end a run, for the moment in which a file gets its name.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

  // Whether one of the held signals came and will end the run once it is let through.
  bool EndingSignalPending() const {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction action;
      if (sigismember(&pending, signal) == 1 && sigismember(&saved_, signal) == 0 &&
          sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
        return true;
      }
    }
    return false;
  }

 private:
  sigset_t saved_;
};

std::string TemporaryName(const std::string& name) {
  static std::mt19937_64 random{std::random_device{}()};
  char suffix[20];
  std::snprintf(suffix, sizeof suffix, ".%012llx",
                static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
  return "." + name + suffix;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes, std::size_t& written) {
  written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// Gives the unnamed file `fd` (made with O_TMPFILE) a temporary name in `dir_fd`.
bool LinkUnnamed(int fd, int dir_fd, std::string& temporary, const std::string& name) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporary = TemporaryName(name);
    if (::linkat(fd, "", dir_fd, temporary.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == ENOENT || errno == EPERM) {
      // Without the capability for AT_EMPTY_PATH, link through /proc.
      char proc_path[64];
      std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
      if (::linkat(AT_FDCWD, proc_path, dir_fd, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
      }
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

std::optional<OpenedSource> PosixPlatform::OpenSource(const std::string& path) {
  // O_NONBLOCK: opening a FIFO or a device must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto source = std::make_unique<FileSource>(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return OpenedSource{
      std::move(source),
      {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
}

bool PosixPlatform::IsSameFile(const std::string& path, const FileIdentity& identity) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 &&
         static_cast<std::uint64_t>(st.st_dev) == identity.device &&
         static_cast<std::uint64_t>(st.st_ino) == identity.inode;
}

ReplaceResult PosixPlatform::ReplaceFile(const std::string& dir, const std::string& name,
                                         std::span<const std::uint8_t> image) {
  using Status = ReplaceResult::Status;
  Fd dir_fd(::open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd) return {Status::kNotCreated};

  // What stands at the name now: nothing or a link is replaced by a new file, a regular file this
  // user may write keeps its permission bits, anything else is refused.
  struct stat st;
  std::optional<mode_t> keep_mode;
  if (::fstatat(dir_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISREG(st.st_mode)) {
      if (::faccessat(dir_fd.get(), name.c_str(), W_OK, AT_EACCESS) != 0) {
        return {Status::kNotCreated};
      }
      keep_mode = st.st_mode & 07777;
    } else if (!S_ISLNK(st.st_mode)) {
      return {Status::kNotCreated};
    }
  } else if (errno != ENOENT) {
    return {Status::kNotCreated};
  }

  // Preferably an unnamed file, which nothing can leave behind; else a hidden temporary name,
  // with the ending signals held off from its creation to its rename.
  std::optional<SignalBlock> held;
  std::string temporary;
  Fd fd(::openat(dir_fd.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  const bool unnamed = static_cast<bool>(fd);
  if (!unnamed) {
    if (errno == EACCES || errno == EROFS || errno == ENOSPC || errno == EDQUOT) {
      return {Status::kNotCreated};
    }
    held.emplace();
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
      temporary = TemporaryName(name);
      fd = Fd(::openat(dir_fd.get(), temporary.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (!fd && errno != EEXIST) break;
    }
    if (!fd) return {Status::kNotCreated};
  }
  auto drop = [&](ReplaceResult result) {
    fd.Reset();
    if (!temporary.empty()) ::unlinkat(dir_fd.get(), temporary.c_str(), 0);
    return result;
  };

  if (keep_mode && ::fchmod(fd.get(), *keep_mode) != 0) return drop({Status::kFinishFailed});
  std::size_t written = 0;
  if (!WriteAll(fd.get(), image, written)) return drop({Status::kWriteFailed, written});

  if (unnamed) {
    held.emplace();
    if (!LinkUnnamed(fd.get(), dir_fd.get(), temporary, name)) {
      temporary.clear();
      return drop({Status::kFinishFailed, written});
    }
  }
  if (!fd.Reset()) return drop({Status::kFinishFailed, written});
  // A run ended while the file was written leaves no new file: the held signal ends it as soon
  // as the temporary name is gone.
  if (held && held->EndingSignalPending()) return drop({Status::kFinishFailed, written});
  if (::renameat(dir_fd.get(), temporary.c_str(), dir_fd.get(), name.c_str()) != 0) {
    return drop({Status::kFinishFailed, written});
  }
  return {Status::kReplaced, written};
}

}  // namespace mivota
