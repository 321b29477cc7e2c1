// The compiler at the edges of its resources: sources of 100 MB and 1 GB read in flat memory,
// 100,000 sources in one run, paths at the length limit, names no shell or terminal likes, and
// links that lead nowhere.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/batch.h"
#include "tests/support/process.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// Whether the file system of `dir` has `bytes` and `files` to spare.
bool HasRoom(const std::string& dir, std::uint64_t bytes, std::uint64_t files) {
  struct statvfs fs;
  if (::statvfs(dir.c_str(), &fs) != 0) return false;
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize >= bytes &&
         (fs.f_favail == 0 || static_cast<std::uint64_t>(fs.f_favail) >= files);
}

// Appends `size` bytes of comment lines to the file `fd`, written a block at a time.
void AppendCommentLines(int fd, std::uint64_t size) {
  std::string block;
  const std::string line = "; a comment line, which the reader skips without keeping it\r\n";
  while (block.size() + line.size() <= kMiB) block += line;
  for (std::uint64_t done = 0; done < size; done += block.size()) {
    ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  }
}

TEST(LargeSources, AreReadInFlatMemory) {
  TempDir dir;
  const BatchShape shape{1, 3};
  struct Case {
    const char* what;
    std::uint64_t size;
    bool sparse;  // one comment line of zero bytes, mostly a hole; else real comment lines
  };
  const Case cases[] = {
      {"tiny source", 0, true},
      {"100 MB of comment lines", 100 * kMiB, false},
      {"100 MB comment line of zeros", 100 * kMiB, true},
      {"1 GB comment line of zeros", 1024 * kMiB, true},
  };
  long baseline_kb = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!HasRoom(dir.path(), c.size + 64 * kMiB, 16)) {
      std::cout << "[ SKIPPED  ] " << c.what << ": the disk lacks " << c.size / kMiB
                << " MB of room\n";
      continue;
    }
    const std::string path = dir / BatchSourceName(0);
    {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      const std::string head = BatchSource(0, shape) + ";";
      ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
      if (c.sparse) {
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(head.size() + c.size)), 0);
      } else {
        AppendCommentLines(fd, c.size);
      }
      ::close(fd);
    }
    Child child(ProgramIn(dir.path(), {BatchSourceName(0)}));
    const RunResult exit = child.Wait();
    ::unlink(path.c_str());

    EXPECT_EQ(exit.status, 0) << exit.out << exit.err;
    EXPECT_EQ(ReadFile(dir / BatchOutputName(0)), BatchLanguageFile(0, shape));
    std::cout << "[ MEMORY   ] " << c.what << ": peak resident " << exit.max_rss_kb << " KiB\n";
    RecordProperty(c.what, std::to_string(exit.max_rss_kb) + " KiB");
    if (c.size == 0) {
      baseline_kb = exit.max_rss_kb;
    } else {
      // The reader holds one block of the source, whatever its size.
      EXPECT_LT(exit.max_rss_kb, baseline_kb + 16 * 1024) << "peak grows with the source";
    }
  }
}

TEST(ManySources, OneHundredThousandInOneRun) {
  constexpr int kSources = 100000;
  TempDir dir;
  if (!HasRoom(dir.path(), 2 * kSources * 8192ull, 2 * kSources + 1000)) {
    GTEST_SKIP() << "the disk lacks room for " << 2 * kSources << " files";
  }
  const BatchShape shape{1, 3};
  WriteBatch(dir.path(), kSources, shape);
  std::string expected = Banner();
  for (int i = 0; i < kSources; ++i) {
    expected += Marked("Reading file " + BatchSourceName(i));
    expected += Marked("Writing file " + BatchOutputName(i));
  }
  const RunResult run = RunMivotac(dir.path(), {"*.TXT"});
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out, expected);
  std::vector<std::string> wrong = StrayOrIncompleteFiles(dir.path(), shape);
  for (int i = 0; i < kSources; ++i) {
    if (::access((dir / BatchOutputName(i)).c_str(), F_OK) != 0) {
      wrong.push_back("missing " + BatchOutputName(i));
    }
  }
  EXPECT_EQ(wrong, std::vector<std::string>{});
}

// Removes the directory `name` in `parent` with everything in it, however deep: every step is
// relative to an open directory, so no path grows beyond the limit.
void RemoveTree(int parent, const std::string& name) {
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return;
  DIR* d = ::fdopendir(fd);
  std::vector<std::pair<std::string, bool>> entries;
  while (const dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    if (entry != "." && entry != "..") entries.emplace_back(entry, e->d_type == DT_DIR);
  }
  for (const auto& [entry, is_dir] : entries) {
    if (is_dir) {
      RemoveTree(fd, entry);
    } else {
      ::unlinkat(fd, entry.c_str(), 0);
    }
  }
  ::closedir(d);
  ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// Makes the directories of `rel` (relative to `root`, ending in "/") one by one.
void MakeDirs(int root, const std::string& rel) {
  for (std::size_t slash = rel.find('/'); slash != std::string::npos;
       slash = rel.find('/', slash + 1)) {
    ASSERT_EQ(::mkdirat(root, rel.substr(0, slash).c_str(), 0755), 0) << rel.substr(0, slash);
  }
}

// A relative directory part of exactly `length` bytes (ending in "/") under "deep/".
std::string DirOfLength(std::size_t length) {
  std::string dir = "deep/";
  while (dir.size() < length) {
    const std::size_t room = length - dir.size();  // bytes left, the "/" included
    const std::size_t part = room > 251 ? std::min<std::size_t>(250, room - 2) : room - 1;
    dir += std::string(part, 'd') + "/";
  }
  return dir;
}

// Writes `bytes` as the file `name` of the directory `dir_fd`.
void WriteAt(int dir_fd, const std::string& name, const std::string& bytes) {
  const int fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0) << "cannot make " << name;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// The bytes of the file `name` of the directory `dir_fd`, or "(missing)".
std::string ReadAt(int dir_fd, const std::string& name) {
  const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY);
  if (fd < 0) return "(missing)";
  std::string bytes(8192, '\0');
  bytes.resize(
      static_cast<std::size_t>(std::max<ssize_t>(0, ::read(fd, bytes.data(), bytes.size()))));
  ::close(fd);
  return bytes;
}

TEST(LongPaths, ASourceIsFoundFromItsDirectoryAloneAndInABatch) {
  // The directory part of FILESPEC must be a path the system takes; the path of a source in it
  // need not be: sources are opened, and language files written, from the directory. Messages
  // keep the paths as given.
  TempDir root;
  const int root_fd = ::open(root.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(root_fd, 0);
  const BatchShape shape{1, 3};
  struct Case {
    const char* what;
    std::size_t dir_length;  // of the directory part, "/" included, relative to the run's
    std::size_t first_name_length;
  } cases[] = {
      {"a source path of PATH_MAX - 1 bytes", PATH_MAX - 1 - 20, 20},
      {"a source path of PATH_MAX bytes", PATH_MAX - 20, 20},
      {"a source path far beyond PATH_MAX", PATH_MAX - 50, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = DirOfLength(c.dir_length);
    ASSERT_EQ(dir.size(), c.dir_length);
    MakeDirs(root_fd, dir);
    const int dir_fd = ::openat(root_fd, dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir_fd, 0);
    // In byte order: a source with a long name, a batch source, and a directory that matches.
    const std::string first = std::string(c.first_name_length - 4, 'L') + ".TXT";
    const std::string last = std::string(250, 'Z') + ".TXT";
    WriteAt(dir_fd, first, BatchSource(0, shape));
    WriteAt(dir_fd, BatchSourceName(1), BatchSource(1, shape));
    ASSERT_EQ(::mkdirat(dir_fd, last.c_str(), 0755), 0);

    const RunResult alone = RunMivotac(root.path(), {dir + first});
    EXPECT_EQ(alone.status, 0);
    EXPECT_BYTES(alone.out, Banner() + Marked("Reading file " + first) +
                                Marked("Writing file " + BatchOutputName(0)));
    EXPECT_BYTES(ReadAt(dir_fd, BatchOutputName(0)), BatchLanguageFile(0, shape));
    ASSERT_EQ(::unlinkat(dir_fd, BatchOutputName(0).c_str(), 0), 0);

    const RunResult batch = RunMivotac(root.path(), {dir + "*.TXT"});
    EXPECT_EQ(batch.status, 1);
    EXPECT_BYTES(batch.out, Banner() + Marked("Reading file " + first) +
                                Marked("Writing file " + BatchOutputName(0)) +
                                Marked("Reading file " + BatchSourceName(1)) +
                                Marked("Writing file " + BatchOutputName(1)) +
                                Marked("Reading file " + last) +
                                Marked("Couldn't open " + dir + last));
    EXPECT_BYTES(ReadAt(dir_fd, BatchOutputName(0)), BatchLanguageFile(0, shape));
    EXPECT_BYTES(ReadAt(dir_fd, BatchOutputName(1)), BatchLanguageFile(1, shape));
    ::close(dir_fd);
    RemoveTree(root_fd, "deep");
  }
  ::close(root_fd);
}

TEST(LongPaths, ADirectoryPartTooLongForTheSystemFindsNothing) {
  TempDir root;
  const int root_fd = ::open(root.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(root_fd, 0);
  const std::string dir = DirOfLength(PATH_MAX);
  MakeDirs(root_fd, dir);
  const int dir_fd =
      ::openat(root_fd, dir.substr(0, dir.size() - 1).c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir_fd, 0);
  WriteAt(dir_fd, BatchSourceName(0), BatchSource(0, BatchShape{}));
  for (const std::string& pattern : {std::string("*.TXT"), BatchSourceName(0)}) {
    const RunResult run = RunMivotac(root.path(), {dir + pattern});
    EXPECT_EQ(run.status, 0) << pattern;
    EXPECT_BYTES(run.out, Banner());
  }
  ::close(dir_fd);
  RemoveTree(root_fd, "deep");
  ::close(root_fd);
}

// A language file of one string "x" with the given ProgName and LangId (already upper-cased).
std::string OneStringFile(const std::string& prog_name, const std::string& lang_id) {
  std::string file("Quorbantech language file v1.10\x1A\x10\x01", 34);
  file += static_cast<char>(prog_name.size()) + prog_name + std::string(8 - prog_name.size(), 0);
  file += static_cast<char>(lang_id.size()) + lang_id + std::string(3 - lang_id.size(), 0);
  file += std::string(8 + 11 + 10, '\0');          // one-byte settings, Enter, Reserved
  file += std::string("\x01\x00", 2);              // Count
  file += std::string("\x01\x00\x00\x00\x01", 5);  // Id 1, Offset 0, Length 1
  return file + "x";
}

TEST(OddNames, AreSourcesAndOutputsLikeAnyOther) {
  struct Case {
    std::string source;     // the source's name, also the FileSpec argument
    std::string prog_name;  // as written in the source
    std::string lang_id;
    std::string output;  // the language file's name
  };
  const Case cases[] = {
      {"with blanks.txt", "a b", "x y", "A B.X Y"},
      {"-rf", "-rf", "-", "-RF.-"},
      {"--help", "--help", "--v", "--HELP.--V"},
      {"-", "-", "-", "-.-"},
      {" leading blank", " p", " l", " P. L"},
      {"bytes \xFF\xFE\x80 not UTF-8", "\xFF\x81\xE9", "\xC3", "\xFF\x9A\xE9.\xC3"},
      {"tab\tand\x1B"
       "escape",
       "t\tx", "\x1B", "T\tX.\x1B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    TempDir dir;
    WriteFile(dir / c.source,
              "PROGNAME: \"" + c.prog_name + "\"\r\nLANGID: \"" + c.lang_id + "\"\r\n1: \"x\"\r\n");
    const RunResult run = RunMivotac(dir.path(), {c.source});
    EXPECT_EQ(run.status, 0);
    EXPECT_BYTES(run.out, Banner() + Marked("Reading file " + c.source) +
                              Marked("Writing file " + c.output));
    const std::string upper_prog = c.output.substr(0, c.output.find('.'));
    const std::string upper_lang = c.output.substr(c.output.find('.') + 1);
    EXPECT_BYTES(ReadFile(dir / c.output).value_or("(missing)"),
                 OneStringFile(upper_prog, upper_lang));
  }
}

TEST(BrokenLinks, CannotBeOpened) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, target
  };
  const Case cases[] = {
      {"dangling link", {{"a.TXT", "nowhere"}}},
      {"link to itself", {{"a.TXT", "a.TXT"}}},
      {"loop of two links", {{"a.TXT", "b"}, {"b", "a.TXT"}}},
      {"link to a directory", {{"a.TXT", "."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    ASSERT_EQ(::mkdir((root / "sub").c_str(), 0755), 0);
    for (const auto& [name, target] : c.links) {
      ASSERT_EQ(::symlink(target.c_str(), (root / "sub/" + name).c_str()), 0);
    }
    const RunResult run = RunMivotac(root.path(), {"sub/*.TXT"});
    EXPECT_EQ(run.status, 1);
    EXPECT_BYTES(run.out,
                 Banner() + Marked("Reading file a.TXT") + Marked("Couldn't open sub/a.TXT"));
    EXPECT_EQ(ListDir(root / "sub").size(), c.links.size()) << "something was written";
  }
}

}  // namespace
}  // namespace mivota::test
