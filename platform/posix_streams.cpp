// What is read as it delivers (a FIFO, a device, standard input) and the two standard streams
// the companion command writes to.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_replacement.h"
#include "platform/posix_platform.h"

namespace mivota {
namespace {

// The signals that end a run and that were not blocked when the process started: a replacement
// in progress may hold them meanwhile, so the mask it found is asked first.
sigset_t EndingSignals() {
  sigset_t blocked, ending;
  sigemptyset(&ending);
  if (!FileReplacement::MaskBeforeHolds(blocked) &&
      sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0) {
    sigemptyset(&blocked);
  }
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigismember(&blocked, signal) != 1) sigaddset(&ending, signal);
  }
  return ending;
}

// A descriptor that is readable while one of EndingSignals is pending, as it is while a
// replacement holds them (the new file has a temporary name). A wait for input watches it, so that
// such a signal ends the wait: the command then drops its output, and the signal ends the run. -1
// where there is none.
int EndingSignalFd() {
  static const sigset_t ending = EndingSignals();
  static const int fd = ::signalfd(-1, &ending, SFD_NONBLOCK | SFD_CLOEXEC);
  return fd;
}

// A FIFO, a device or standard input, read as it delivers. A descriptor this object opened
// itself is non-blocking (so that the open did not wait for a writer). Every read waits in poll
// until there are bytes or the end, also on a FIFO that no writer has opened yet, or until a
// held signal that ends the run comes (the read then fails with EINTR). Standard input is read as
// it is set and never closed.
class StreamSource final : public ByteSource {
 public:
  StreamSource(int fd, bool owned) : fd_(fd), owned_(owned) {}
  StreamSource(const StreamSource&) = delete;
  StreamSource& operator=(const StreamSource&) = delete;
  ~StreamSource() override {
    if (owned_) ::close(fd_);
  }

  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    for (;;) {
      pollfd ready[2] = {{fd_, POLLIN, 0}, {EndingSignalFd(), POLLIN, 0}};
      if (::poll(ready, ready[1].fd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return std::nullopt;
      if (ready[1].fd >= 0 && (ready[1].revents & POLLIN) != 0) {
        errno = EINTR;
        return std::nullopt;
      }
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return std::nullopt;
    }
  }

 private:
  int fd_;
  bool owned_;
};

int DescriptorOf(StandardStream stream) {
  return stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

std::unique_ptr<ByteSource> PosixPlatform::OpenStream(const std::string& path, int* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (error != nullptr) *error = errno;
    return nullptr;
  }
  return std::make_unique<StreamSource>(fd, true);
}

std::unique_ptr<ByteSource> PosixPlatform::OpenStandardInput() {
  return std::make_unique<StreamSource>(STDIN_FILENO, false);
}

int PosixPlatform::WriteStandard(StandardStream stream, std::string_view bytes) {
  const int fd = DescriptorOf(stream);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor that another program left non-blocking: wait until it takes bytes again.
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else if (n == 0 || errno != EINTR) {
      return n == 0 ? EIO : errno;
    }
  }
  return 0;
}

std::optional<TerminalKind> PosixPlatform::StandardTerminal(StandardStream stream) {
  return TerminalOf(DescriptorOf(stream));
}

}  // namespace mivota
