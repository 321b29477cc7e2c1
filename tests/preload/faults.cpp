// Loaded into a program under test (LD_PRELOAD) to make it run as on a file system without
// unnamed files: every openat() with O_TMPFILE fails with EOPNOTSUPP, as it does there.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

extern "C" int openat(int dir_fd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  using OpenAt = int (*)(int, const char*, int, ...);
  static const auto next = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
  return next(dir_fd, path, flags, mode);
}
