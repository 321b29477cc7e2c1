// Loaded into a program under test (LD_PRELOAD) to bring about faults that a real system shows
// only now and then, and to watch how files get their names. Each is switched on by an
// environment variable:
//   MIVOTA_FAULT_NO_TMPFILE=1       every openat() with O_TMPFILE fails with EOPNOTSUPP, as on a
//                                   file system without unnamed files;
//   MIVOTA_FAULT_NO_LINK_BY_FD=1    every linkat() with AT_EMPTY_PATH fails with ENOENT, as for a
//                                   user without the capability on older kernels;
//   MIVOTA_FAULT_NO_PROC=1          every linkat() from a path below /proc/ fails with ENOENT, as
//                                   when /proc is not mounted;
//   MIVOTA_FAULT_NAME_TAKEN=1       right before the first linkat(), an empty file is made at its
//                                   target, as by a concurrent run;
//   MIVOTA_FAULT_HIDDEN_NAME_TAKEN=1  right before the first openat() that creates a named file
//                                   whose name begins with ".", a file holding "planted\n" is made
//                                   at that name, as by another user of the directory;
//   MIVOTA_FAULT_SIGNAL_ON_WRITE=N  the first write() to a descriptor other than standard input,
//                                   output and error raises signal N before it writes;
//   MIVOTA_FAULT_SIGNAL_ON_BLOCK=N  the first sigprocmask() that blocks signals raises signal N
//                                   once they are blocked, so that it waits there;
//   MIVOTA_FAULT_SIGNAL_BEFORE_LINK=N  the first linkat() raises signal N before it links;
//   MIVOTA_FAULT_SIGNAL_AFTER_LINK=N   the first linkat() that links raises signal N after it;
//   MIVOTA_RECORD_NAMING=PATH       appends to PATH a line for each openat() with O_TMPFILE,
//                                   linkat() and renameat() that succeeds: "tmpfile",
//                                   "linkat NEW", "renameat OLD NEW".
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

bool Switched(const char* name) { return std::getenv(name) != nullptr; }

ssize_t RealWrite(int fd, const void* bytes, size_t size) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return next(fd, bytes, size);
}

void Record(const std::string& line) {
  static const char* path = std::getenv("MIVOTA_RECORD_NAMING");
  if (path == nullptr) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  RealWrite(fd, text.data(), text.size());
  ::close(fd);
}

}  // namespace

extern "C" int openat(int dir_fd, const char* path, int flags, ...) {
  mode_t mode = 0;
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  if ((flags & O_CREAT) != 0 || unnamed) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static const bool no_tmpfile = Switched("MIVOTA_FAULT_NO_TMPFILE");
  if (no_tmpfile && unnamed) {
    errno = EOPNOTSUPP;
    return -1;
  }
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  static const bool hidden_name_taken = Switched("MIVOTA_FAULT_HIDDEN_NAME_TAKEN");
  static bool planted = false;
  const char* name = std::strrchr(path, '/') != nullptr ? std::strrchr(path, '/') + 1 : path;
  if (hidden_name_taken && !planted && (flags & O_CREAT) != 0 && !unnamed && name[0] == '.') {
    planted = true;
    const int planted_fd = next(dir_fd, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (planted_fd >= 0) {
      RealWrite(planted_fd, "planted\n", 8);
      ::close(planted_fd);
    }
  }
  const int fd = next(dir_fd, path, flags, mode);
  if (fd >= 0 && unnamed) Record("tmpfile");
  return fd;
}

extern "C" int linkat(int old_dir_fd, const char* old_path, int new_dir_fd, const char* new_path,
                      int flags) {
  static const bool no_link_by_fd = Switched("MIVOTA_FAULT_NO_LINK_BY_FD");
  static const bool no_proc = Switched("MIVOTA_FAULT_NO_PROC");
  static const bool name_taken = Switched("MIVOTA_FAULT_NAME_TAKEN");
  static bool taken = false;
  if (name_taken && !taken) {
    taken = true;
    static const auto open_at = Next<int (*)(int, const char*, int, ...)>("openat");
    const int fd = open_at(new_dir_fd, new_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  if ((no_link_by_fd && (flags & AT_EMPTY_PATH) != 0) ||
      (no_proc && std::strncmp(old_path, "/proc/", 6) == 0)) {
    errno = ENOENT;
    return -1;
  }
  static const char* signal_before = std::getenv("MIVOTA_FAULT_SIGNAL_BEFORE_LINK");
  static const char* signal_after = std::getenv("MIVOTA_FAULT_SIGNAL_AFTER_LINK");
  static bool raised_before = false;
  static bool raised_after = false;
  if (signal_before != nullptr && !raised_before) {
    raised_before = true;
    ::raise(std::atoi(signal_before));
  }
  static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  const int result = next(old_dir_fd, old_path, new_dir_fd, new_path, flags);
  if (result == 0) Record(std::string("linkat ") + new_path);
  if (result == 0 && signal_after != nullptr && !raised_after) {
    raised_after = true;
    const int error = errno;
    ::raise(std::atoi(signal_after));
    errno = error;
  }
  return result;
}

extern "C" int renameat(int old_dir_fd, const char* old_path, int new_dir_fd,
                        const char* new_path) {
  static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  const int result = next(old_dir_fd, old_path, new_dir_fd, new_path);
  if (result == 0) Record(std::string("renameat ") + old_path + " " + new_path);
  return result;
}

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  static const char* signal_number = std::getenv("MIVOTA_FAULT_SIGNAL_ON_WRITE");
  static bool raised = false;
  if (signal_number != nullptr && fd > STDERR_FILENO && !raised) {
    raised = true;
    ::raise(std::atoi(signal_number));
  }
  return RealWrite(fd, bytes, size);
}

extern "C" int sigprocmask(int how, const sigset_t* set, sigset_t* old) {
  static const char* signal_number = std::getenv("MIVOTA_FAULT_SIGNAL_ON_BLOCK");
  static bool raised = false;
  static const auto next = Next<int (*)(int, const sigset_t*, sigset_t*)>("sigprocmask");
  const int result = next(how, set, old);
  if (signal_number != nullptr && result == 0 && how == SIG_BLOCK && !raised) {
    raised = true;
    ::raise(std::atoi(signal_number));
  }
  return result;
}
