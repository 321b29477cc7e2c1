// The scratch files of the system: written and read back at offsets, nameless in the temporary
// directory, and refused with the system's reason where that directory cannot hold one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_platform.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

// TMPDIR set to `dir` while it lives, and as it was after.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(const std::string& dir) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TemporaryDirectory() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

std::span<const std::byte> Bytes(std::string_view text) { return std::as_bytes(std::span(text)); }

TEST(ScratchFile, ReadsBackWhatWasWrittenAndLeavesNoName) {
  TempDir dir;
  TemporaryDirectory tmpdir(dir.path());
  PosixPlatform platform;
  int error = 0;
  std::unique_ptr<ScratchFile> file = platform.OpenScratchFile(&error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(file->WriteAt(0, Bytes("abcdef")), 0);
  EXPECT_EQ(file->WriteAt(2, Bytes("XY")), 0);
  EXPECT_EQ(file->WriteAt(8, Bytes("gh")), 0);  // past the end: a hole of zeros before it
  std::string back(10, '?');
  EXPECT_EQ(file->ReadAt(0, std::as_writable_bytes(std::span(back))), 0);
  EXPECT_EQ(back, std::string("abXYef\0\0gh", 10));
  std::string tail(3, '?');
  EXPECT_EQ(file->ReadAt(8, std::as_writable_bytes(std::span(tail))), EIO);  // ends before them
  file.reset();
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{});
}

TEST(ScratchFile, AMissingTemporaryDirectoryGivesTheReason) {
  TempDir dir;
  TemporaryDirectory tmpdir(dir / "missing");
  PosixPlatform platform;
  int error = 0;
  EXPECT_EQ(platform.OpenScratchFile(&error), nullptr);
  EXPECT_EQ(error, ENOENT);
}

}  // namespace
}  // namespace mivota::test
