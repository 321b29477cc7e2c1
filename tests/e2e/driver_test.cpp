// The driver end to end: banner, usage, the search for sources and the file cycle.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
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

TEST(Driver, WithoutArgumentPrintsBannerAndUsage) {
  TempDir dir;
  const RunResult run = RunMivotac(dir.path(), {});
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out, Banner() + Marked("Usage:  Mivotac <Input FileSpec>") +
                            Marked("The output goes to a file LANGUAGE.<LanguageID>") +
                            Marked("you may use wildcards in the filespec."));
  EXPECT_EQ(run.err, "");
}

TEST(Driver, BannerIsExactlyTwoLinesAndAnEmptyOne) {
  TempDir dir;
  const RunResult run = RunMivotac(dir.path(), {"*.none"});
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out,
               "Mivota 1.0 Copyright (C) 2026 The Mivota developers. Provided as is, without any "
               "warranty.\r\nWritten by the Mivota developers, released 22 December 2026.\r\n\r\n");
}

TEST(Driver, OnlyTheFirstArgumentCounts) {
  TempDir dir;
  MakeFile(dir, "a.txt", kGoodSource);
  MakeFile(dir, "b.txt", "bad\r\n");
  const RunResult run = RunMivotac(dir.path(), {"a.txt", "b.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out, CompiledEach({"a.txt"}));

  // A second argument does not make up for a first one that matches nothing.
  const RunResult empty_first = RunMivotac(dir.path(), {"", "a.txt"});
  EXPECT_EQ(empty_first.status, 0);
  EXPECT_BYTES(empty_first.out, Banner());
}

// Which entries of a directory a FileSpec argument finds, and in which order. Every file holds
// a good source, so a run shows each match as one Reading/Writing pair.
TEST(Driver, SearchFindsTheMatchingEntriesInByteOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::string file_spec;
    std::vector<std::string> matches;
  } cases[] = {
      {"star", {"b.txt", "a.txt", "c.doc", "a.txt.bak"}, "*.txt", {"a.txt", "b.txt"}},
      {"star matches an empty run", {"a", "ab", "ba"}, "a*", {"a", "ab"}},
      {"star in the middle", {"abc.txt", "abd.txt2", "a.txt"}, "a*.txt", {"a.txt", "abc.txt"}},
      {"question mark is one byte", {"a1.txt", "a12.txt", "a.txt"}, "a?.txt", {"a1.txt"}},
      {"question mark never matches nothing", {"a"}, "a?", {}},
      {"question mark is one byte of a UTF-8 name", {"\xC3\xA9.t", "e.t"}, "?.t", {"e.t"}},
      {"two question marks for a two-byte letter", {"\xC3\xA9.t", "e.t"}, "??.t", {"\xC3\xA9.t"}},
      {"case-sensitive", {"A.TXT", "a.txt", "a.TXT"}, "*.txt", {"a.txt"}},
      {"bracket is literal", {"[a].txt", "a.txt"}, "[a]*", {"[a].txt"}},
      {"bracket without wildcards", {"[a].txt", "a.txt"}, "[a].txt", {"[a].txt"}},
      {"backslash is a name byte", {"a\\b.txt", "b.txt"}, "a\\*", {"a\\b.txt"}},
      {"backslash ends no directory", {"a\\b.txt", "b.txt"}, "a\\b.txt", {"a\\b.txt"}},
      {"colon is a name byte", {"c:x.txt", "x.txt"}, "c:*", {"c:x.txt"}},
      {"sorted by unsigned bytes",
       {"b", "B", "a", "\xE9", "_", "1", "~"},
       "*",
       {"1", "B", "_", "a", "b", "~", "\xE9"}},
      {"dot files are entries", {".hidden", "shown"}, "*", {".hidden", "shown"}},
      {"dot pattern finds no dot entries", {".hidden", "shown"}, ".*", {".hidden"}},
      {"exact name", {"a.txt", "a.txt2", "A.TXT", "xa.txt"}, "a.txt", {"a.txt"}},
      {"blanks belong to the argument",
       {"my file.txt", "my", "file.txt"},
       "my file.txt",
       {"my file.txt"}},
      {"directory part", {"sub/a.txt", "b.txt", "sub/c.doc"}, "sub/*.txt", {"a.txt"}},
      {"nested directory part", {"x/y/a.t", "x/b.t"}, "x/y/*", {"a.t"}},
      {"wildcards in the directory part are literal",
       {"s*/a.txt", "sx/b.txt"},
       "s*/*.txt",
       {"a.txt"}},
      {"question mark in the directory part is literal",
       {"s?/a.txt", "sx/b.txt"},
       "s?/*",
       {"a.txt"}},
      {"dot directory", {"a.txt"}, "./a.txt", {"a.txt"}},
      {"nothing matches", {"a.txt"}, "*.doc", {}},
      {"missing name", {"a.txt"}, "b.txt", {}},
      {"missing directory", {"a.txt"}, "nodir/*", {}},
      {"missing directory, exact name", {"a.txt"}, "nodir/a.txt", {}},
      {"empty argument", {"a"}, "", {}},
      {"directory without a name", {"sub/a"}, "sub/", {}},
      {"dot", {"a"}, ".", {}},
      {"dot dot", {"sub/a"}, "sub/..", {}},
      {"question marks never find dot or dot dot", {"a", "bb"}, "?", {"a"}},
      {"two question marks never find dot dot", {"a", "bb"}, "??", {"bb"}},
      {"exact name in a directory with a star",
       {"s*/a.txt", "s*/b.txt", "sx/a.txt"},
       "s*/a.txt",
       {"a.txt"}},
      {"long names are not cut",
       {std::string(200, 'n') + ".txt", "n.txt"},
       std::string(200, 'n') + "*",
       {std::string(200, 'n') + ".txt"}},
      {"long name without wildcards",
       {std::string(200, 'n') + ".txt"},
       std::string(200, 'n') + ".txt",
       {std::string(200, 'n') + ".txt"}},
      {"long directory part",
       {std::string(100, 'd') + "/" + std::string(100, 'e') + "/a.txt"},
       std::string(100, 'd') + "/" + std::string(100, 'e') + "/*",
       {"a.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const std::string& file : c.files) MakeFile(dir, file, kGoodSource);
    const RunResult run = RunMivotac(dir.path(), {c.file_spec});
    EXPECT_EQ(run.status, 0);
    EXPECT_BYTES(run.out, CompiledEach(c.matches));
    EXPECT_EQ(run.err, "");
  }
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

// Without PROGNAME and LANGID the output name is "." alone, which names the source directory.
TEST(Driver, SourceWithoutNamesCannotBeWritten) {
  for (const std::string source : {"", ";only a comment\r\n\r\n",
                                   "\x1A"
                                   "1: \"x\""}) {
    SCOPED_TRACE(source);
    TempDir dir;
    MakeFile(dir, "sub/a.txt", source);
    const RunResult run = RunMivotac(dir.path(), {"sub/a.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_BYTES(run.out, Banner() + Marked("Reading file a.txt") + Marked("Writing file .") +
                              Marked("Couldn't write languagefile."));
    EXPECT_EQ(ListDir(dir / "sub"), std::vector<std::string>{"a.txt"});
  }
}

TEST(Driver, LanguageFileGoesIntoTheSourceDirectory) {
  TempDir dir;
  MakeFile(dir, "sub/a.txt", kGoodSource);
  const RunResult run = RunMivotac(dir.path(), {"sub/a.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out, CompiledEach({"a.txt"}));
  EXPECT_EQ(ListDir(dir / "sub"), (std::vector<std::string>{"L.X", "a.txt"}));
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"sub"});
}

TEST(Driver, AbsoluteSpecificationShowsTheFullPathWhenItCannotOpen) {
  TempDir dir;
  std::filesystem::create_directory(dir / "d.txt");
  const RunResult run = RunMivotac("/", {dir / "*.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_BYTES(run.out, Banner() + Marked("Reading file d.txt") +
                            Marked("Couldn't open " + dir.path() + "/d.txt"));
}

TEST(Driver, EntriesMadeDuringTheRunAreNotSources) {
  // "a" sorts before the "L.X" it produces; a search that lists lazily would read L.X next.
  TempDir dir;
  MakeFile(dir, "a", kGoodSource);
  const RunResult run = RunMivotac(dir.path(), {"*"});
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out, CompiledEach({"a"}));
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"L.X", "a"}));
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
      {"socket",
       [](const std::string& path) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_GE(fd, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(path.size(), sizeof address.sun_path);
         std::memcpy(address.sun_path, path.c_str(), path.size());
         ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       }},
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
  if (readable.status == 126) GTEST_SKIP() << "cannot run as an unprivileged user here";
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
    if (run.status == 126) GTEST_SKIP() << "cannot run as an unprivileged user here";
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

TEST(Driver, TwoSourcesCompileOneAfterTheOther) {
  TempDir dir;
  MakeFile(dir, "a.txt", "PROGNAME: \"a\"\r\nLANGID: \"x\"\r\nYESDEF: \"J\"\r\n");
  MakeFile(dir, "b.txt", "PROGNAME: \"b\"\r\nLANGID: \"y\"\r\n");
  const RunResult run = RunMivotac(dir.path(), {"*.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out, Banner() + Marked("Reading file a.txt") + Marked("Writing file A.X") +
                            Marked("Reading file b.txt") + Marked("Writing file B.Y"));
  EXPECT_EQ(run.err, "");

  const auto first = ReadFile(dir / "A.X");
  const auto second = ReadFile(dir / "B.Y");
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->size(), 78u);
  ASSERT_EQ(second->size(), 78u);
  EXPECT_EQ(first->substr(34, 2),
            "\x01"
            "A");
  EXPECT_EQ((*first)[47], 'J');
  // The second source starts from a reset header: no YESDEF of the first.
  EXPECT_EQ(second->substr(34, 2),
            "\x01"
            "B");
  EXPECT_EQ((*second)[47], '\0');
}

TEST(Driver, ErrorStopsTheRunAndKeepsEarlierLanguageFiles) {
  TempDir dir;
  MakeFile(dir, "a.txt", "PROGNAME: \"a\"\r\nLANGID: \"x\"\r\n");
  MakeFile(dir, "b.txt", "PROGNAME: \"b\"\r\nbad\r\nLANGID: \"y\"\r\n");
  MakeFile(dir, "c.txt", "PROGNAME: \"c\"\r\nLANGID: \"z\"\r\n");
  MakeFile(dir, "B.", "old");  // what b.txt would have written when it failed
  const RunResult run = RunMivotac(dir.path(), {"*.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_BYTES(run.out, Banner() + Marked("Reading file a.txt") + Marked("Writing file A.X") +
                            Marked("Reading file b.txt") + Marked("Missing \" in line #2"));
  EXPECT_EQ(ListDir(dir.path()),
            (std::vector<std::string>{"A.X", "B.", "a.txt", "b.txt", "c.txt"}));
  const auto first = ReadFile(dir / "A.X");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 78u);
  EXPECT_EQ(ReadFile(dir / "B."), "old");
}

}  // namespace
}  // namespace mivota::test
