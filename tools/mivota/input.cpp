#include "tools/mivota/input.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/wildcard.h"
#include "textutil/path.h"
#include "tools/mivota/output.h"
#include "tools/mivota/report.h"

namespace mivota::tool {
namespace {

// The signals that end a run and that were not blocked when the process started, taken before
// main: a replacement in progress may hold them later.
const sigset_t kEndingSignals = [] {
  sigset_t blocked, ending;
  sigemptyset(&ending);
  if (sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0) sigemptyset(&blocked);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigismember(&blocked, signal) != 1) sigaddset(&ending, signal);
  }
  return ending;
}();

// A descriptor that is readable while one of kEndingSignals is pending, as it is while a
// replacement holds them (the new file has a temporary name). A wait for input watches it, so that
// such a signal ends the wait: the command then drops its output, and the signal ends the run. -1
// where there is none.
int EndingSignalFd() {
  static const int fd = ::signalfd(-1, &kEndingSignals, SFD_NONBLOCK | SFD_CLOEXEC);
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

}  // namespace

// Keeps the error number of a read that failed, right when it failed.
class Input::Errors final : public ByteSource {
 public:
  explicit Errors(std::unique_ptr<ByteSource> inner) : inner_(std::move(inner)) {}
  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    const std::optional<std::size_t> n = inner_->Read(buffer, size);
    if (!n) error_ = errno;
    return n;
  }
  int error() const { return error_; }

 private:
  std::unique_ptr<ByteSource> inner_;
  int error_ = 0;
};

Input::Input(Input&&) noexcept = default;
Input& Input::operator=(Input&&) noexcept = default;
Input::~Input() = default;

bool Input::NamesStream(const std::string& path) {
  struct stat st;
  return path == "-" ||
         (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
}

Input Input::Open(Platform& platform, const std::string& path, Naming naming) {
  Input input;
  if (naming == Naming::kMatch) {
    int error = 0;
    if (std::optional<OpenedSource> source = platform.OpenSource(path, &error)) {
      input.bytes_ = std::make_unique<Errors>(std::move(source->bytes));
      input.identity_ = source->identity;
      return input;
    }
    struct stat st;
    if (error == 0 && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      input.refused_ = S_ISFIFO(st.st_mode)   ? FileKind::kFifo
                       : S_ISSOCK(st.st_mode) ? FileKind::kSocket
                                              : FileKind::kCharDevice;
      return input;
    }
    input.open_error_ = error != 0 ? error : EISDIR;
    return input;
  }
  if (path == "-") {
    input.bytes_ = std::make_unique<Errors>(std::make_unique<StreamSource>(STDIN_FILENO, false));
    return input;
  }
  // A stream is opened once only: a writer at the other end of a FIFO sees every open and close.
  if (NamesStream(path)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      input.open_error_ = errno;
    } else {
      input.bytes_ = std::make_unique<Errors>(std::make_unique<StreamSource>(fd, true));
    }
    return input;
  }
  int error = 0;
  if (std::optional<OpenedSource> source = platform.OpenSource(path, &error)) {
    input.bytes_ = std::make_unique<Errors>(std::move(source->bytes));
    input.identity_ = source->identity;
    return input;
  }
  // No regular file: a directory (or what took the place of the file meanwhile).
  input.open_error_ = error != 0 ? error : EISDIR;
  return input;
}

std::string Input::open_failure() const {
  if (refused_ == FileKind::kNothing) return WithReason("cannot open", open_error_);
  std::string text = "cannot open: it is ";
  text += FileKindName(refused_);
  text += ", not a regular file";
  return text;
}

ByteSource& Input::bytes() { return *bytes_; }

int Input::read_error() const { return bytes_ ? bytes_->error() : 0; }

bool Input::ReadAll(std::string& out, std::size_t limit) {
  char block[65536];
  while (out.size() < limit) {
    const std::optional<std::size_t> n =
        bytes_->Read(block, std::min(sizeof block, limit - out.size()));
    if (!n) return false;
    if (*n == 0) break;
    out.append(block, *n);
  }
  return true;
}

std::vector<NamedInput> ExpandOperand(Platform& platform, const std::string& operand) {
  const PathSplit split = SplitPath(operand);
  if (operand == "-" || !HasWildcards(split.name)) return {{operand}};
  std::vector<NamedInput> paths;
  for (const std::string& name : platform.ListMatches(std::string(split.dir), split.name)) {
    paths.push_back({std::string(split.dir) + name, Input::Naming::kMatch});
  }
  return paths;
}

}  // namespace mivota::tool
