#include "platform/file_replacement.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

namespace mivota {
namespace {

using Status = ReplaceResult::Status;

// As many links as the system follows in one path.
constexpr int kMaxLinks = 40;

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

// The bytes of a temporary name besides those of the output's name: a dot, a dot, 12 hex digits.
constexpr std::size_t kTemporaryNameExtra = 14;

// Puts a fresh hidden temporary name for `name` into `out`: "." + name + "." + 12 hex digits,
// the name cut where the whole would pass NAME_MAX (the suffix keeps it apart from others).
bool TemporaryName(const std::string& name, char (&out)[NAME_MAX + 1]) {
  const int kept = static_cast<int>(std::min(name.size(), NAME_MAX - kTemporaryNameExtra));
  const int n = std::snprintf(out, sizeof out, ".%.*s.%012llx", kept, name.c_str(),
                              static_cast<unsigned long long>(NextSuffix() & 0xFFFFFFFFFFFFull));
  return n > 0 && static_cast<std::size_t>(n) < sizeof out;
}

// Writes every byte of `bytes`, adding to `written` what went out; false (errno set) when a
// write fails.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes, std::size_t& written) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
    written += static_cast<std::size_t>(n);
  }
  return true;
}

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISLNK(mode)) return FileKind::kSymlink;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISCHR(mode)) return FileKind::kCharDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

bool IsFile(const struct stat& st, const FileIdentity* identity) {
  return identity != nullptr && static_cast<std::uint64_t>(st.st_dev) == identity->device &&
         static_cast<std::uint64_t>(st.st_ino) == identity->inode;
}

// The errno of writing into what `found` is, where the system has one.
int RefusalError(FileKind found) { return found == FileKind::kDirectory ? EISDIR : 0; }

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

}  // namespace

void DropPendingName(PendingName& pending) {
  if (pending.dir_fd < 0) return;
  ::unlinkat(pending.dir_fd, pending.name, 0);
  pending.dir_fd = -1;
}

namespace {

// The mask that the first hold found, which is the mask of the process before any hold.
bool held_once = false;
sigset_t mask_before_holds;

}  // namespace

bool FileReplacement::MaskBeforeHolds(sigset_t& mask) {
  if (held_once) mask = mask_before_holds;
  return held_once;
}

FileReplacement::SignalHold::SignalHold() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigprocmask(SIG_BLOCK, &set, &saved_);
  if (!held_once) {
    mask_before_holds = saved_;
    held_once = true;
  }
}

FileReplacement::SignalHold::~SignalHold() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

bool FileReplacement::SignalHold::EndingSignalPending() const {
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

namespace {

FileReplacement* replacements = nullptr;  // the first of every FileReplacement that exists

}  // namespace

FileReplacement::FileReplacement() : next_(replacements) {
  if (next_ != nullptr) next_->previous_ = this;
  replacements = this;
}

FileReplacement::~FileReplacement() {
  Abandon();
  if (previous_ != nullptr) {
    previous_->next_ = next_;
  } else {
    replacements = next_;
  }
  if (next_ != nullptr) next_->previous_ = previous_;
}

void FileReplacement::DropEveryPendingName() {
  for (FileReplacement* replacement = replacements; replacement != nullptr;
       replacement = replacement->next_) {
    replacement->DropPendingName();
  }
}

ReplaceResult FileReplacement::Begin(const std::string& path, Naming naming,
                                     const FileIdentity* keep) {
  Abandon();
  const std::size_t slash = path.rfind('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.empty()) return Refuse(FileKind::kDirectory, EISDIR);
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  owned_dir_ = Fd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!owned_dir_) return Refuse(FileKind::kNothing, errno);
  ForgetDirectory();  // a descriptor just opened may have the number of another directory's
  return BeginAt(owned_dir_.get(), name, naming, keep, kMaxLinks);
}

ReplaceResult FileReplacement::Begin(int dir_fd, const std::string& name,
                                     const FileIdentity* keep) {
  Abandon();
  if (dir_fd < 0) return Refuse(FileKind::kNothing, EBADF);
  return BeginAt(dir_fd, name, Naming::kDerived, keep, kMaxLinks);
}

ReplaceResult FileReplacement::BeginAt(int dir_fd, const std::string& name, Naming naming,
                                       const FileIdentity* keep, int links_left) {
  begun_ = true;
  dir_fd_ = dir_fd;
  name_ = name;
  if (dir_fd != mode_dir_fd_) {
    new_file_mode_.reset();
    mode_dir_fd_ = dir_fd;
  }
  no_replace_ = naming == Naming::kNew;
  struct stat st;
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Refuse(FileKind::kNothing, errno);
    name_is_free_ = true;
    return {Status::kDone, 0, 0, FileKind::kNothing};
  }
  const FileKind found = KindOf(st.st_mode);
  if (no_replace_) return BeginNew(dir_fd, name, keep, found);
  switch (found) {
    case FileKind::kRegular:
      if (IsFile(st, keep)) return End({Status::kSameFile, 0, 0, found});
      // As root a read-only file is writable, as it would be for a plain create. Its
      // permission bits pass on, never a set-user-ID, set-group-ID or sticky bit: the new file
      // may have another owner.
      if (::faccessat(dir_fd, name.c_str(), W_OK, AT_EACCESS) != 0) return Refuse(found, errno);
      keep_mode_ = st.st_mode & 0777;
      return {Status::kDone, 0, 0, found};
    case FileKind::kSymlink:
      if (naming == Naming::kUserNamed) return FollowLink(dir_fd, name, keep, links_left);
      // Only a link needs a second look, at what it leads to; the link itself is replaced.
      if (keep != nullptr && ::fstatat(dir_fd, name.c_str(), &st, 0) == 0 && IsFile(st, keep)) {
        return End({Status::kSameFile, 0, 0, found});
      }
      return {Status::kDone, 0, 0, found};
    case FileKind::kFifo:
    case FileKind::kCharDevice:
      if (naming == Naming::kUserNamed) return BeginDirect(dir_fd, name, keep, found);
      return Refuse(found, 0);
    default:
      return Refuse(found, RefusalError(found));
  }
}

ReplaceResult FileReplacement::BeginNew(int dir_fd, const std::string& name,
                                        const FileIdentity* keep, FileKind found) {
  // Only a FIFO or a character device, also one a link leads to, is written; nothing is replaced.
  struct stat st;
  const FileKind target =
      found == FileKind::kSymlink && ::fstatat(dir_fd, name.c_str(), &st, 0) == 0
          ? KindOf(st.st_mode)
          : found;
  if (target == FileKind::kFifo || target == FileKind::kCharDevice) {
    return BeginDirect(dir_fd, name, keep, target);
  }
  return Refuse(found, EEXIST);
}

ReplaceResult FileReplacement::FollowLink(int dir_fd, const std::string& name,
                                          const FileIdentity* keep, int links_left) {
  struct stat st;
  if (::fstatat(dir_fd, name.c_str(), &st, 0) != 0) {
    return Refuse(FileKind::kSymlink, errno);  // a dangling link is not written through
  }
  if (IsFile(st, keep)) return End({Status::kSameFile, 0, 0, FileKind::kSymlink});
  const FileKind target = KindOf(st.st_mode);
  if (target == FileKind::kFifo || target == FileKind::kCharDevice) {
    return BeginDirect(dir_fd, name, keep, target);
  }
  if (target != FileKind::kRegular) return Refuse(target, RefusalError(target));
  if (links_left == 0) return Refuse(FileKind::kSymlink, ELOOP);

  // The regular file it leads to is replaced in its own directory: one link further, and from
  // there on as for a name that stands there.
  char text[PATH_MAX];
  const ssize_t n = ::readlinkat(dir_fd, name.c_str(), text, sizeof text);
  if (n < 0) return Refuse(FileKind::kSymlink, errno);
  if (static_cast<std::size_t>(n) == sizeof text) return Refuse(FileKind::kSymlink, ENAMETOOLONG);
  const std::string link(text, static_cast<std::size_t>(n));
  const std::size_t slash = link.rfind('/');
  if (slash == std::string::npos)
    return BeginAt(dir_fd, link, Naming::kUserNamed, keep, links_left - 1);
  Fd next_dir(
      ::openat(dir_fd, link.substr(0, slash + 1).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!next_dir) return Refuse(FileKind::kSymlink, errno);
  owned_dir_ = std::move(next_dir);
  ForgetDirectory();
  return BeginAt(owned_dir_.get(), link.substr(slash + 1), Naming::kUserNamed, keep,
                 links_left - 1);
}

ReplaceResult FileReplacement::BeginDirect(int dir_fd, const std::string& name,
                                           const FileIdentity* keep, FileKind found) {
  // Never created nor truncated; O_NONBLOCK, so that a FIFO without a reader is an error
  // (ENXIO) instead of a wait without end.
  file_ = Fd(::openat(dir_fd, name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file_) return Refuse(found, errno);
  struct stat st;
  if (::fstat(file_.get(), &st) != 0) return Refuse(found, errno);
  const FileKind opened = KindOf(st.st_mode);
  if (opened != FileKind::kFifo && opened != FileKind::kCharDevice) {
    return Refuse(opened, RefusalError(opened));  // it changed since it was looked at
  }
  if (IsFile(st, keep)) return End({Status::kSameFile, 0, 0, found});
  const int flags = ::fcntl(file_.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file_.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return Refuse(found, errno);
  }
  direct_ = true;
  return {Status::kDone, 0, 0, found};
}

ReplaceResult FileReplacement::Write(std::span<const std::uint8_t> bytes) {
  if (!begun_) return {Status::kNotCreated, 0, EBADF};
  if (!file_) {
    if (const auto fault = Create()) return Failed(*fault);
  }
  if (!WriteAll(file_.get(), bytes, written_)) return Failed({Status::kWriteFailed, errno});
  return {Status::kDone, written_};
}

ReplaceResult FileReplacement::Commit() {
  if (!begun_) return {Status::kNotCreated, 0, EBADF};
  if (direct_) {
    if (!file_.Reset()) return Failed({Status::kFinishFailed, errno});
    return End({Status::kDone, written_});
  }
  if (!file_) {
    if (const auto fault = Create()) return Failed(*fault);
  }
  std::optional<Fault> fault;
  if (unnamed_) {
    fault = NameUnnamed();
  } else if (!file_.Reset()) {
    fault = Fault{Status::kFinishFailed, errno};
  } else if (held_->EndingSignalPending()) {
    // A run ended while the file was written leaves no new file: the held signal ends it as
    // soon as the temporary name is gone.
    fault = Fault{Status::kFinishFailed, EINTR};
  } else {
    fault = RenamePending();
  }
  if (fault) return Failed(*fault);
  return End({Status::kDone, written_});
}

void FileReplacement::Abandon() {
  if (begun_) End({Status::kNotCreated});
}

std::optional<FileReplacement::Fault> FileReplacement::Create() {
  if (unnamed_files_) {
    // Read and write: should the finished file prove unnameable, its bytes are copied under a
    // hidden name.
    Fd fd(::openat(dir_fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (fd) {
      // Every unnamed file of a directory is made with the same mode (the umask, or the
      // directory's default ACL, decides it): once it is known, a kept mode equal to it needs no
      // fchmod.
      if (keep_mode_ && !new_file_mode_) {
        struct stat st;
        if (::fstat(fd.get(), &st) == 0) new_file_mode_ = st.st_mode & 07777;
      }
      file_ = std::move(fd);
      unnamed_ = true;
      if (keep_mode_ && new_file_mode_ != keep_mode_ && ::fchmod(file_.get(), *keep_mode_) != 0) {
        return Fault{Status::kFinishFailed, errno};
      }
      return std::nullopt;
    }
    if (errno == EACCES || errno == EROFS || errno == ENOSPC || errno == EDQUOT) {
      return Fault{Status::kNotCreated, errno};
    }
  }
  return CreateHidden();
}

std::optional<FileReplacement::Fault> FileReplacement::CreateHidden() {
  // The ending signals are held from the creation of the name to its rename.
  if (!held_) held_.emplace();
  Fd fd;
  int error = EEXIST;
  for (int attempt = 0; attempt < 16 && !fd && error == EEXIST; ++attempt) {
    if (!TemporaryName(name_, pending_.name)) return Fault{Status::kNotCreated, ENAMETOOLONG};
    fd = Fd(::openat(dir_fd_, pending_.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0666));
    if (!fd) error = errno;
  }
  if (!fd) return Fault{Status::kNotCreated, error};
  pending_.dir_fd = dir_fd_;
  file_ = std::move(fd);
  unnamed_ = false;
  if (keep_mode_ && ::fchmod(file_.get(), *keep_mode_) != 0) {
    return Fault{Status::kFinishFailed, errno};
  }
  return std::nullopt;
}

std::optional<FileReplacement::Fault> FileReplacement::NameUnnamed() {
  const char* name = name_.c_str();
  if (name_is_free_) {
    // Linked straight to its final name, the file never has another one, so nothing is held: a
    // signal before the link ends the run with the unnamed file gone, one after it leaves the
    // complete file, as one that comes after the commit would.
    switch (LinkUnnamed(file_.get(), dir_fd_, name, link_by_descriptor_)) {
      case LinkResult::kLinked:
        if (!file_.Reset()) {
          const int error = errno;
          ::unlinkat(dir_fd_, name, 0);
          return Fault{Status::kFinishFailed, error};
        }
        return std::nullopt;
      case LinkResult::kNameTaken:
        // Something came to stand there since: a new file takes no other's place, else it is
        // replaced as any other file.
        if (no_replace_) return Fault{Status::kFinishFailed, EEXIST};
        break;
      case LinkResult::kUnnameable:
        return CopyToHidden();
      case LinkResult::kFailed:
        return Fault{Status::kFinishFailed, errno};
    }
  }

  // The temporary name stands until the rename: the ending signals are held over it, and a run
  // ended while the file was written leaves no new file, as the held signal ends it before any
  // link once it is let through.
  held_.emplace();
  if (held_->EndingSignalPending()) return Fault{Status::kFinishFailed, EINTR};
  LinkResult linked = LinkResult::kNameTaken;
  for (int attempt = 0; attempt < 16 && linked == LinkResult::kNameTaken; ++attempt) {
    if (!TemporaryName(name_, pending_.name)) return Fault{Status::kFinishFailed, ENAMETOOLONG};
    linked = LinkUnnamed(file_.get(), dir_fd_, pending_.name, link_by_descriptor_);
  }
  if (linked == LinkResult::kUnnameable) return CopyToHidden();
  if (linked != LinkResult::kLinked) return Fault{Status::kFinishFailed, errno};
  pending_.dir_fd = dir_fd_;
  if (!file_.Reset()) return Fault{Status::kFinishFailed, errno};
  return RenamePending();
}

std::optional<FileReplacement::Fault> FileReplacement::CopyToHidden() {
  // The finished file cannot be named: its bytes go under a hidden name, for this file and every
  // later one.
  unnamed_files_ = false;
  Fd unnamed = std::move(file_);
  if (const auto fault = CreateHidden()) return Fault{Status::kFinishFailed, fault->error};
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(unnamed.get(), buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fault{Status::kFinishFailed, errno};
    if (n == 0) break;
    std::size_t copied = 0;
    if (!WriteAll(file_.get(),
                  {reinterpret_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(n)},
                  copied)) {
      return Fault{Status::kFinishFailed, errno};
    }
    at += n;
  }
  unnamed.Reset();
  if (!file_.Reset()) return Fault{Status::kFinishFailed, errno};
  if (held_->EndingSignalPending()) return Fault{Status::kFinishFailed, EINTR};
  return RenamePending();
}

std::optional<FileReplacement::Fault> FileReplacement::RenamePending() {
  if (no_replace_) {
    // A link fails where a name stands, a rename would replace it: the new file gets its name by
    // a link, and the temporary name goes after it.
    if (::linkat(pending_.dir_fd, pending_.name, dir_fd_, name_.c_str(), 0) != 0) {
      return Fault{Status::kFinishFailed, errno};
    }
    mivota::DropPendingName(pending_);
    return std::nullopt;
  }
  if (::renameat(pending_.dir_fd, pending_.name, dir_fd_, name_.c_str()) != 0) {
    return Fault{Status::kFinishFailed, errno};
  }
  pending_.dir_fd = -1;
  return std::nullopt;
}

ReplaceResult FileReplacement::End(ReplaceResult result) {
  // The temporary name goes while the ending signals are still held.
  mivota::DropPendingName(pending_);
  file_.Reset();
  held_.reset();
  owned_dir_.Reset();
  begun_ = false;
  dir_fd_ = -1;
  keep_mode_.reset();
  name_is_free_ = false;
  no_replace_ = false;
  direct_ = false;
  unnamed_ = false;
  written_ = 0;
  return result;
}

}  // namespace mivota
