// Loaded into a program under test (LD_PRELOAD) to bring about faults that a real system shows
// only now and then. Each is switched on by an environment variable:
//   MIVOTA_FAULT_NO_TMPFILE=1       every openat() with O_TMPFILE fails with EOPNOTSUPP, as on a
//                                   file system without unnamed files;
//   MIVOTA_FAULT_SIGNAL_ON_WRITE=N  the first write() to a descriptor other than standard input,
//                                   output and error raises signal N before it writes.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int openat(int dir_fd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static const bool no_tmpfile = std::getenv("MIVOTA_FAULT_NO_TMPFILE") != nullptr;
  if (no_tmpfile && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  return next(dir_fd, path, flags, mode);
}

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  static const char* signal_number = std::getenv("MIVOTA_FAULT_SIGNAL_ON_WRITE");
  static bool raised = false;
  if (signal_number != nullptr && fd > STDERR_FILENO && !raised) {
    raised = true;
    ::raise(std::atoi(signal_number));
  }
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return next(fd, bytes, size);
}
