// The driver end to end: the search for sources and the file cycle where links, permissions,
// special files and read errors come in. Banner, usage, the search's matches and the file cycle
// of plain sources are golden cases (tests/cases/compiler/driver and search).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run.h"

namespace mivota::test {
namespace {

// A source that compiles without error into the language file "L.X".
constexpr std::string_view kGoodSource = "PROGNAME: \"l\"\r\nLANGID: \"x\"\r\n";

// The console lines of a run that compiled each of `names` into "L.X".
std::string CompiledEach(const std::vector<std::string>& names) {
  std::string out = Banner();
  for (const std::string& name : names) {
    out += Marked("Reading file " + name) + Marked("Writing file L.X");
  }
  return out;
}

// Makes `relative` below `dir` as a file holding `bytes`, with its parent directories.
void MakeFile(const TempDir& dir, const std::string& relative, std::string_view bytes) {
  const std::filesystem::path path = dir / relative;
  std::filesystem::create_directories(path.parent_path());
  WriteFile(path.string(), bytes);
}

TEST(Driver, LinksAndDirectoriesAreEntriesLikeFiles) {
  TempDir dir;
  MakeFile(dir, "a.txt", kGoodSource);
  ASSERT_EQ(::symlink("a.txt", (dir / "b.txt").c_str()), 0);
  std::filesystem::create_directory(dir / "c.txt");
  MakeFile(dir, "d.txt", kGoodSource);
  const RunResult run = RunMivotac(dir.path(), {"*.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_BYTES(run.out, CompiledEach({"a.txt", "b.txt"}) + Marked("Reading file c.txt") +
                            Marked("Couldn't open c.txt"));
}

TEST(Driver, AbsoluteSpecificationShowsTheFullPathWhenItCannotOpen) {
  TempDir dir;
  std::filesystem::create_directory(dir / "d.txt");
  const RunResult run = RunMivotac("/", {dir / "*.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_BYTES(run.out, Banner() + Marked("Reading file d.txt") +
                            Marked("Couldn't open " + dir.path() + "/d.txt"));
}

// Unblocks a run that opened a FIFO for reading and waits for a writer: after a long while it
// opens the FIFO's write side, so that such a run ends and its test fails instead of hanging.
class FifoRescue {
 public:
  explicit FifoRescue(std::string path)
      : path_(std::move(path)), thread_([this] {
          std::unique_lock lock(mutex_);
          if (cv_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) return;
          while (!done_) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
              rescued_ = true;
              ::close(fd);
            }
            cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
          }
        }) {}
  FifoRescue(const FifoRescue&) = delete;
  FifoRescue& operator=(const FifoRescue&) = delete;
  ~FifoRescue() { Finish(); }

  // Stops watching; true when a run had been waiting for a writer.
  bool Finish() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    return rescued_;
  }

 private:
  std::string path_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  bool rescued_ = false;
  std::thread thread_;
};

// Entries that are found but are no regular file this run may read: the run stops after the
// entry's "Reading file " line with "Couldn't open " and the path, directory included.
TEST(Driver, EntryThatIsNoReadableFileCannotBeOpened) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
  } cases[] = {
      {"dangling symbolic link",
       [](const std::string& path) { ASSERT_EQ(::symlink("nowhere", path.c_str()), 0); }},
      {"link to itself",
       [](const std::string& path) { ASSERT_EQ(::symlink("e.txt", path.c_str()), 0); }},
      {"directory", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }},
      {"link to a directory",
       [](const std::string& path) { ASSERT_EQ(::symlink(".", path.c_str()), 0); }},
      {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
      {"character device",
       [](const std::string& path) { ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0); }},
      {"socket", [](const std::string& path) { ASSERT_TRUE(MakeSocketFile(path)); }},
  };
  for (const Case& c : cases) {
    for (const std::string file_spec : {"in/e.txt", "in/*.txt"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + file_spec);
      TempDir dir;
      std::filesystem::create_directory(dir / "in");
      c.make(dir / "in/e.txt");
      MakeFile(dir, "in/later.doc", kGoodSource);
      FifoRescue rescue(dir / "in/e.txt");
      const RunResult run = RunMivotac(dir.path(), {file_spec});
      EXPECT_FALSE(rescue.Finish()) << "the run waited for a writer";
      EXPECT_EQ(run.status, 1);
      EXPECT_BYTES(run.out,
                   Banner() + Marked("Reading file e.txt") + Marked("Couldn't open in/e.txt"));
    }
  }
}

TEST(Driver, UnreadableFileCannotBeOpened) {
  TempDir dir;
  MakeFile(dir, "e.txt", kGoodSource);
  RunOptions options;
  options.argv = {MIVOTAC_PATH, "e.txt"};
  options.cwd = dir.path();
  options.uid = 65534;

  // The same user compiles the file while it may read it.
  ASSERT_EQ(::chmod((dir / "e.txt").c_str(), 0644), 0);
  const RunResult readable = test::Run(options);
  if (!readable.setup_error.empty()) GTEST_SKIP() << readable.setup_error;
  EXPECT_EQ(readable.status, 0);
  EXPECT_BYTES(readable.out, CompiledEach({"e.txt"}));

  ASSERT_EQ(::chmod((dir / "e.txt").c_str(), 0200), 0);
  const RunResult run = test::Run(options);
  EXPECT_EQ(run.status, 1);
  EXPECT_BYTES(run.out, Banner() + Marked("Reading file e.txt") + Marked("Couldn't open e.txt"));
}

// A directory this user may list but not search shows its names, which then cannot be opened; one
// that it may search but not list finds nothing, not even a name given without wildcards.
TEST(Driver, DirectoryPermissionsDecideWhatTheSearchFinds) {
  struct Case {
    const char* what;
    mode_t mode;
    std::string file_spec;
    std::string out;
  } cases[] = {
      {"listable only, pattern", 0444, "d/*.txt",
       Banner() + Marked("Reading file e.txt") + Marked("Couldn't open d/e.txt")},
      {"listable only, exact name", 0444, "d/e.txt",
       Banner() + Marked("Reading file e.txt") + Marked("Couldn't open d/e.txt")},
      {"listable only, missing name", 0444, "d/f.txt", Banner()},
      {"searchable only, pattern", 0111, "d/*.txt", Banner()},
      {"searchable only, exact name", 0111, "d/e.txt", Banner()},
      {"neither", 0, "d/e.txt", Banner()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeFile(dir, "d/e.txt", kGoodSource);
    ASSERT_EQ(::chmod((dir / "d").c_str(), c.mode), 0);
    RunOptions options;
    options.argv = {MIVOTAC_PATH, c.file_spec};
    options.cwd = dir.path();
    options.uid = 65534;
    const RunResult run = test::Run(options);
    if (!run.setup_error.empty()) GTEST_SKIP() << run.setup_error;
    EXPECT_EQ(run.status, c.out == Banner() ? 0 : 1);
    EXPECT_BYTES(run.out, c.out);
  }
}

TEST(Driver, ReadErrorStopsTheRunWithThePath) {
  // /proc/self/mem opens as a regular file, but reading it at offset 0 fails with EIO.
  TempDir dir;
  std::filesystem::create_directory(dir / "in");
  ASSERT_EQ(::symlink("/proc/self/mem", (dir / "in/mem.txt").c_str()), 0);
  MakeFile(dir, "in/next.txt", kGoodSource);
  const RunResult run = RunMivotac(dir.path(), {"in/*.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_BYTES(run.out,
               Banner() + Marked("Reading file mem.txt") + Marked("Error reading in/mem.txt"));
  EXPECT_EQ(ListDir(dir / "in"), (std::vector<std::string>{"mem.txt", "next.txt"}));
}

}  // namespace
}  // namespace mivota::test
