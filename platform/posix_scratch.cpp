// The temporary files without a name that a command keeps what it cannot hold in memory in.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/fd.h"
#include "platform/posix_platform.h"

namespace mivota {
namespace {

// Moves all `size` bytes at `offset` by `step(done, position)`, a pread or a pwrite of the bytes
// from `done` on, through interruptions; the end of the file before the last byte is EIO.
template <typename Step>
int WholeAt(std::uint64_t offset, std::size_t size, Step step) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = step(done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

class PosixScratchFile final : public ScratchFile {
 public:
  explicit PosixScratchFile(Fd fd) : fd_(std::move(fd)) {}

  int WriteAt(std::uint64_t offset, std::span<const std::byte> bytes) override {
    return WholeAt(offset, bytes.size(), [&](std::size_t done, off_t at) {
      return ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done, at);
    });
  }

  int ReadAt(std::uint64_t offset, std::span<std::byte> bytes) override {
    return WholeAt(offset, bytes.size(), [&](std::size_t done, off_t at) {
      return ::pread(fd_.get(), bytes.data() + done, bytes.size() - done, at);
    });
  }

 private:
  Fd fd_;
};

}  // namespace

std::unique_ptr<ScratchFile> PosixPlatform::OpenScratchFile(int* error) {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  Fd fd(::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!fd) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = std::string(dir) + "/.mivota-scratch.XXXXXX";
    fd = Fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) {
      if (error != nullptr) *error = errno;
      return nullptr;
    }
    ::unlink(name.c_str());
  }
  return std::make_unique<PosixScratchFile>(std::move(fd));
}

}  // namespace mivota
