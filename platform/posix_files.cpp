// Files: sources opened for reading, language files replaced all or nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/posix_platform.h"
#include "textutil/path.h"

namespace mivota {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    Reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives up the descriptor without closing it.
  int Release() { return std::exchange(fd_, -1); }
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

// A suffix for a temporary name that differs from run to run and from call to call, made without
// allocating (the report of exhausted memory may have to remove the name).
std::uint64_t NextSuffix() {
  static std::uint64_t state = [] {
    std::uint64_t seed = 0;
    if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
      seed = static_cast<std::uint64_t>(::getpid()) << 32 ^
             static_cast<std::uint64_t>(::time(nullptr));
    }
    return seed;
  }();
  // splitmix64
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Puts a fresh hidden temporary name for `name` into `out`: "." + name + "." + 12 hex digits.
// False when it would be longer than a file name may be.
bool TemporaryName(const std::string& name, char (&out)[NAME_MAX + 1]) {
  const int n = std::snprintf(out, sizeof out, ".%s.%012llx", name.c_str(),
                              static_cast<unsigned long long>(NextSuffix() & 0xFFFFFFFFFFFFull));
  return n > 0 && static_cast<std::size_t>(n) < sizeof out;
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

enum class LinkResult {
  kLinked,
  kNameTaken,   // something stands at the name
  kUnnameable,  // neither the descriptor nor /proc can give the file a name
  kFailed,      // another failure (no space, a quota, ...)
};

// Gives the unnamed file `fd` (made with O_TMPFILE) the name `target` in `dir_fd`. Linking the
// descriptor itself needs a capability on older kernels; without it (`by_descriptor` is then
// cleared, so that the next file goes straight to /proc) the link is made through /proc.
LinkResult LinkUnnamed(int fd, int dir_fd, const char* target, bool& by_descriptor) {
  if (by_descriptor) {
    if (::linkat(fd, "", dir_fd, target, AT_EMPTY_PATH) == 0) return LinkResult::kLinked;
    if (errno == EEXIST) return LinkResult::kNameTaken;
    if (errno != ENOENT && errno != EPERM) return LinkResult::kFailed;
    by_descriptor = false;
  }
  char proc_path[64];
  std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, proc_path, dir_fd, target, AT_SYMLINK_FOLLOW) == 0) {
    return LinkResult::kLinked;
  }
  return errno == EEXIST ? LinkResult::kNameTaken : LinkResult::kUnnameable;
}

// One replacement of a file: where the new file goes and what it holds, and the state of the
// platform that it reads and keeps up to date.
class Replacement {
 public:
  struct Target {
    int dir_fd;
    const std::string& name;
    std::span<const std::uint8_t> image;
    std::optional<mode_t> keep_mode;  // of the file it replaces
    bool name_is_free;                // nothing stood at the name when it was looked at
  };
  struct State {
    PendingName& pending;
    bool& link_by_descriptor;
    std::optional<mode_t>& new_file_mode;
  };
  Replacement(const Target& target, const State& state) : target_(target), state_(state) {}

  // Writes the unnamed file `fd` and names it. kNotCreated: every byte was written, but the file
  // cannot be named (neither by its descriptor nor through /proc), and it is dropped.
  ReplaceResult WriteUnnamed(Fd fd);
  // Writes a new file under a hidden temporary name and renames it.
  ReplaceResult WriteHidden();

 private:
  ReplaceResult RenamePending(std::size_t written);
  ReplaceResult DropPending(ReplaceResult result) {
    DropPendingName(state_.pending);
    return result;
  }

  Target target_;
  State state_;
  std::optional<SignalBlock> held_;
};

ReplaceResult Replacement::WriteUnnamed(Fd fd) {
  using Status = ReplaceResult::Status;
  // Every unnamed file of a directory is made with the same mode (the umask, or the directory's
  // default ACL, decides it): once it is known, a kept mode equal to it needs no fchmod.
  std::optional<mode_t>& new_file_mode = state_.new_file_mode;
  if (target_.keep_mode && !new_file_mode) {
    struct stat st;
    if (::fstat(fd.get(), &st) == 0) new_file_mode = st.st_mode & 07777;
  }
  if (target_.keep_mode && new_file_mode != target_.keep_mode &&
      ::fchmod(fd.get(), *target_.keep_mode) != 0) {
    return {Status::kFinishFailed};
  }
  std::size_t written = 0;
  if (!WriteAll(fd.get(), target_.image, written)) return {Status::kWriteFailed, written};

  // A file linked to its final name is finished, so a run ended while the file was written is
  // seen before any link: no new file is left, as the held signal ends the run once it is let
  // through.
  held_.emplace();
  if (held_->EndingSignalPending()) return {Status::kFinishFailed, written};
  const char* name = target_.name.c_str();
  if (target_.name_is_free) {
    switch (LinkUnnamed(fd.get(), target_.dir_fd, name, state_.link_by_descriptor)) {
      case LinkResult::kLinked:
        if (!fd.Reset()) {
          ::unlinkat(target_.dir_fd, name, 0);
          return {Status::kFinishFailed, written};
        }
        return {Status::kReplaced, written};
      case LinkResult::kNameTaken:
        break;  // something came to stand there since: it is replaced as any other file
      case LinkResult::kUnnameable:
        return {Status::kNotCreated, written};
      case LinkResult::kFailed:
        return {Status::kFinishFailed, written};
    }
  }

  PendingName& pending = state_.pending;
  LinkResult linked = LinkResult::kNameTaken;
  for (int attempt = 0; attempt < 16 && linked == LinkResult::kNameTaken; ++attempt) {
    if (!TemporaryName(target_.name, pending.name)) return {Status::kFinishFailed, written};
    linked = LinkUnnamed(fd.get(), target_.dir_fd, pending.name, state_.link_by_descriptor);
  }
  if (linked == LinkResult::kUnnameable) return {Status::kNotCreated, written};
  if (linked != LinkResult::kLinked) return {Status::kFinishFailed, written};
  pending.dir_fd = target_.dir_fd;
  if (!fd.Reset()) return DropPending({Status::kFinishFailed, written});
  return RenamePending(written);
}

ReplaceResult Replacement::WriteHidden() {
  using Status = ReplaceResult::Status;
  // The ending signals are held from the creation of the name to its rename.
  if (!held_) held_.emplace();
  PendingName& pending = state_.pending;
  Fd fd;
  for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
    if (!TemporaryName(target_.name, pending.name)) return {Status::kNotCreated};
    fd = Fd(::openat(target_.dir_fd, pending.name,
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd && errno != EEXIST) break;
  }
  if (!fd) return {Status::kNotCreated};
  pending.dir_fd = target_.dir_fd;

  if (target_.keep_mode && ::fchmod(fd.get(), *target_.keep_mode) != 0) {
    return DropPending({Status::kFinishFailed});
  }
  std::size_t written = 0;
  if (!WriteAll(fd.get(), target_.image, written)) {
    return DropPending({Status::kWriteFailed, written});
  }
  if (!fd.Reset()) return DropPending({Status::kFinishFailed, written});
  // A run ended while the file was written leaves no new file: the held signal ends it as soon
  // as the temporary name is gone.
  if (held_->EndingSignalPending()) return DropPending({Status::kFinishFailed, written});
  return RenamePending(written);
}

ReplaceResult Replacement::RenamePending(std::size_t written) {
  PendingName& pending = state_.pending;
  if (::renameat(pending.dir_fd, pending.name, target_.dir_fd, target_.name.c_str()) != 0) {
    return DropPending({ReplaceResult::Status::kFinishFailed, written});
  }
  pending.dir_fd = -1;
  return {ReplaceResult::Status::kReplaced, written};
}

}  // namespace

PosixPlatform::~PosixPlatform() {
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

int PosixPlatform::DirectoryFd(std::string_view dir) {
  if (dir_fd_ >= 0 && dir == dir_) return dir_fd_;
  if (dir_fd_ >= 0) ::close(dir_fd_);
  dir_ = dir;
  dir_fd_ = ::open(dir_.empty() ? "." : dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  new_file_mode_.reset();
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
  lookup_.reset();
  const PathSplit split = SplitPath(path);
  const std::size_t name_at = split.dir.size();
  const int dir_fd = DirectoryFd(split.dir);
  struct stat st;
  if (dir_fd < 0 || split.name.empty()) {
    return ::stat(path.c_str(), &st) == 0 &&
           static_cast<std::uint64_t>(st.st_dev) == identity.device &&
           static_cast<std::uint64_t>(st.st_ino) == identity.inode;
  }
  // One look at the name serves both this question and the ReplaceFile that follows; only a
  // link needs a second look, at what it points to.
  const char* name = path.c_str() + name_at;
  const bool found = ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  lookup_ = Lookup{dir_, name, found ? 0 : errno, found ? st.st_mode : 0};
  if (!found) return false;
  if (S_ISLNK(st.st_mode) && ::fstatat(dir_fd, name, &st, 0) != 0) return false;
  return static_cast<std::uint64_t>(st.st_dev) == identity.device &&
         static_cast<std::uint64_t>(st.st_ino) == identity.inode;
}

ReplaceResult PosixPlatform::ReplaceFile(const std::string& dir, const std::string& name,
                                         std::span<const std::uint8_t> image) {
  using Status = ReplaceResult::Status;
  const int dir_fd = DirectoryFd(dir);
  if (dir_fd < 0) return {Status::kNotCreated};

  // What stands at the name now: nothing or a link is replaced by a new file, a regular file this
  // user may write keeps its permission bits (never a set-user-ID, set-group-ID or sticky bit: the
  // new file may have another owner), anything else is refused.
  std::optional<Lookup> looked = std::exchange(lookup_, std::nullopt);
  if (!looked || looked->dir != dir || looked->name != name) {
    struct stat st;
    const bool found = ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    looked = Lookup{dir, name, found ? 0 : errno, found ? st.st_mode : 0};
  }
  std::optional<mode_t> keep_mode;
  if (looked->error == 0) {
    if (S_ISREG(looked->mode)) {
      if (::faccessat(dir_fd, name.c_str(), W_OK, AT_EACCESS) != 0) {
        return {Status::kNotCreated};
      }
      keep_mode = looked->mode & 0777;
    } else if (!S_ISLNK(looked->mode)) {
      return {Status::kNotCreated};
    }
  } else if (looked->error != ENOENT) {
    return {Status::kNotCreated};
  }

  // Preferably an unnamed file, which nothing can leave behind; else a hidden temporary name.
  Replacement replacement({dir_fd, name, image, keep_mode, looked->error == ENOENT},
                          {pending_, link_by_descriptor_, new_file_mode_});
  if (unnamed_files_) {
    Fd fd(::openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd) {
      const ReplaceResult result = replacement.WriteUnnamed(std::move(fd));
      if (result.status != Status::kNotCreated) return result;
      // The finished file cannot be named: the same bytes go under a hidden name, for this file
      // and every later one.
      unnamed_files_ = false;
      const ReplaceResult again = replacement.WriteHidden();
      if (again.status == Status::kReplaced) return again;
      return {Status::kFinishFailed, result.written};
    }
    if (errno == EACCES || errno == EROFS || errno == ENOSPC || errno == EDQUOT) {
      return {Status::kNotCreated};
    }
  }
  return replacement.WriteHidden();
}

void DropPendingName(PendingName& pending) {
  if (pending.dir_fd < 0) return;
  ::unlinkat(pending.dir_fd, pending.name, 0);
  pending.dir_fd = -1;
}

}  // namespace mivota
