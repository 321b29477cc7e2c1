// The replacement of a file in pieces, case by case: what stands at the name, who replaces it,
// and whether the name was derived by the program or named by the user (-o). Each case runs the
// real code in a small program (mivota_replace_probe) that writes its input in pieces, so that it
// can run as another user and under a file-size limit, for every way of making the new file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/process.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

using Names = std::vector<std::string>;

// What stands at the name OUT before the replacement.
enum class At {
  kNothing,
  kFile,                      // mode 0640
  kFileWithSetIdBits,         // mode 07755
  kReadOnlyFile,              // mode 0444
  kFileAnyoneMayWrite,        // mode 0666, of root's when the test runs as root
  kFileOnlyItsOwnerMayWrite,  // mode 0644, of root's
  // The file links lead to has mode 0604, which no usual umask gives a new file, so a kept mode
  // can be told from that of a plain create.
  kLinkToFile,                // to TARGET, mode 0604
  kLinkToFileElsewhere,       // to the absolute path of elsewhere/TARGET, mode 0604
  kChainOfLinks,              // to LINK, a link to TARGET, mode 0604
  kLinkToItself,
  kDanglingLink,
  kLinkToDirectory,
  kLinkToFifoWithReader,
  kLinkToDevNull,
  kDirectory,
  kFifoWithoutReader,
  kFifoWithReader,
  kCharDevice,  // a node of /dev/null's numbers
  kSocket,
  kNothingInReadOnlyDirectory,  // OUT is sub/OUT, sub of mode 0555
  kFileInStickyDirectory,       // mode 0666, of root's, in a directory of mode 01777
  kNothingInMissingDirectory,   // OUT is missing/OUT
  kStandardOutput,              // the path is /dev/stdout, a pipe to the test
};

// Who runs the replacement.
enum class User { kAnyone, kRoot, kNobody };

// What the name and what it leads to hold afterwards.
enum class After {
  kNewFile,      // a regular file of the bytes with the mode of a plain create
  kKeptMode,     // a regular file of the bytes with the old mode & 0777
  kAsItWas,      // what stood there, untouched
  kThroughLink,  // the link stands; the file it leads to holds the bytes, its mode kept
  kDirect,       // what stood there stands, and the bytes went into it
};

// The two halves are checked separately: the line must equal the probe's whole standard error less
// its final newline, and the After value picks which checks are made on the file system.
struct Expect {
  std::string line;  // the probe's report
  After after;
};

// Rows fill these members by position, so one that sets a late member has to spell out the ones
// before it: abandon needs bytes and file_size_limit first, with std::nullopt for no limit.
struct Case {
  const char* what;
  At at;
  User user;
  std::optional<Expect> derived;  // nothing: not run with a derived name
  Expect named;
  std::size_t bytes = 100;
  // A limit equal to the size must still succeed. With 50 for 100 bytes, the pieces of 7 reach 49
  // after the seventh and cross the limit inside the eighth, and the report must say 50.
  std::optional<long> file_size_limit = std::nullopt;
  bool abandon = false;
  bool keep_target = false;  // the file OUT or its link leads to must not be replaced
};

// The count in these shared reports is the default size of a case. A row with another size needs
// an Expect of its own, as the empty file does with "replaced 0 bytes".
const Expect kReplaced{"replaced 100 bytes", After::kNewFile};
const Expect kReplacedKeepingMode{"replaced 100 bytes", After::kKeptMode};
const Expect kDirect{"written directly 100 bytes", After::kDirect};

// Builds the report of a refusal made before any byte is written, so the name must be left
// untouched. Refused("fifo", "ENXIO") expects "begin not-created fifo ENXIO"; an error of "-"
// stands in the report where no errno is expected.
Expect Refused(const std::string& kind, const std::string& error) {
  return {"begin not-created " + kind + " " + error, After::kAsItWas};
}

// The two expectations differ mostly at links and special files. Under a derived name a link is
// itself replaced by a new file, and a FIFO, device or socket is refused. Under a named path the
// link is followed, and a device or a FIFO with a reader is written into directly. A directory is
// refused either way.
std::vector<Case> Cases() {
  return {
      {"nothing", At::kNothing, User::kAnyone, kReplaced, kReplaced},
      {"nothing, an empty file", At::kNothing, User::kAnyone,
       Expect{"replaced 0 bytes", After::kNewFile}, Expect{"replaced 0 bytes", After::kNewFile}, 0},
      {"a file", At::kFile, User::kAnyone, kReplacedKeepingMode, kReplacedKeepingMode},
      {"a file with set-id and sticky bits", At::kFileWithSetIdBits, User::kAnyone,
       kReplacedKeepingMode, kReplacedKeepingMode},
      {"a read-only file, as root", At::kReadOnlyFile, User::kRoot, kReplacedKeepingMode,
       kReplacedKeepingMode},
      {"a read-only file, as nobody", At::kReadOnlyFile, User::kNobody,
       Refused("regular", "EACCES"), Refused("regular", "EACCES")},
      {"root's file that anyone may write, as nobody", At::kFileAnyoneMayWrite, User::kNobody,
       kReplacedKeepingMode, kReplacedKeepingMode},
      {"root's file that only root may write, as nobody", At::kFileOnlyItsOwnerMayWrite,
       User::kNobody, Refused("regular", "EACCES"), Refused("regular", "EACCES")},
      {"a link to a file", At::kLinkToFile, User::kAnyone, kReplaced,
       Expect{"replaced 100 bytes", After::kThroughLink}},
      {"a link to a file in another directory", At::kLinkToFileElsewhere, User::kAnyone, kReplaced,
       Expect{"replaced 100 bytes", After::kThroughLink}},
      {"a link to a link to a file", At::kChainOfLinks, User::kAnyone, kReplaced,
       Expect{"replaced 100 bytes", After::kThroughLink}},
      {"a link to itself", At::kLinkToItself, User::kAnyone, kReplaced,
       Refused("symlink", "ELOOP")},
      {"a dangling link", At::kDanglingLink, User::kAnyone, kReplaced,
       Refused("symlink", "ENOENT")},
      {"a link to a directory", At::kLinkToDirectory, User::kAnyone, kReplaced,
       Refused("directory", "EISDIR")},
      {"a link to a FIFO that is read", At::kLinkToFifoWithReader, User::kAnyone, kReplaced,
       kDirect},
      {"a link to /dev/null", At::kLinkToDevNull, User::kAnyone, kReplaced, kDirect},
      {"a directory", At::kDirectory, User::kAnyone, Refused("directory", "EISDIR"),
       Refused("directory", "EISDIR")},
      {"a FIFO that no one reads", At::kFifoWithoutReader, User::kAnyone, Refused("fifo", "-"),
       Refused("fifo", "ENXIO")},
      {"a FIFO that is read", At::kFifoWithReader, User::kAnyone, Refused("fifo", "-"), kDirect},
      {"a character device", At::kCharDevice, User::kAnyone, Refused("char-device", "-"), kDirect},
      {"a socket", At::kSocket, User::kAnyone, Refused("socket", "-"), Refused("socket", "-")},
      {"nothing, in a directory nobody may not write", At::kNothingInReadOnlyDirectory,
       User::kNobody, Expect{"write not-created 0 EACCES", After::kAsItWas},
       Expect{"write not-created 0 EACCES", After::kAsItWas}},
      {"root's file that anyone may write, in a sticky directory, as nobody",
       At::kFileInStickyDirectory, User::kNobody,
       Expect{"commit finish-failed 100 EPERM", After::kAsItWas},
       Expect{"commit finish-failed 100 EPERM", After::kAsItWas}},
      {"nothing, in a directory that does not exist", At::kNothingInMissingDirectory, User::kAnyone,
       Refused("nothing", "ENOENT"), Refused("nothing", "ENOENT")},
      {"standard output, a pipe", At::kStandardOutput, User::kAnyone, std::nullopt, kDirect},
      {"a file, and a write beyond the file-size limit", At::kFile, User::kAnyone,
       Expect{"write write-failed 50 EFBIG", After::kAsItWas},
       Expect{"write write-failed 50 EFBIG", After::kAsItWas}, 100, 50},
      {"nothing, and a write beyond the file-size limit", At::kNothing, User::kAnyone,
       Expect{"write write-failed 50 EFBIG", After::kAsItWas},
       Expect{"write write-failed 50 EFBIG", After::kAsItWas}, 100, 50},
      {"a file, and a file-size limit that just holds it", At::kFile, User::kAnyone,
       kReplacedKeepingMode, kReplacedKeepingMode, 100, 100},
      {"a file, abandoned after the writes", At::kFile, User::kAnyone,
       Expect{"abandoned", After::kAsItWas}, Expect{"abandoned", After::kAsItWas}, 100,
       std::nullopt, true},
      {"nothing, abandoned after the writes", At::kNothing, User::kAnyone,
       Expect{"abandoned", After::kAsItWas}, Expect{"abandoned", After::kAsItWas}, 100,
       std::nullopt, true},
      {"the file to keep", At::kFile, User::kAnyone,
       Expect{"begin same-file regular -", After::kAsItWas},
       Expect{"begin same-file regular -", After::kAsItWas}, 100, std::nullopt, false, true},
      {"a link to the file to keep", At::kLinkToFile, User::kAnyone,
       Expect{"begin same-file symlink -", After::kAsItWas},
       Expect{"begin same-file symlink -", After::kAsItWas}, 100, std::nullopt, false, true},
  };
}

// Everything that matters of what stands at a path.
struct Entry {
  bool exists = false;
  mode_t mode = 0;
  std::string bytes;  // of a regular file
  std::string link;   // of a symbolic link
};

// Uses lstat, so a link is described as itself and not as what it leads to; callers look at the
// target separately. If lstat fails, the entry stays at its defaults, which is how an absent name
// compares equal before and after.
Entry Look(const std::string& path) {
  Entry entry;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return entry;
  entry.exists = true;
  entry.mode = st.st_mode;
  // Contents are read from regular files alone, because opening a FIFO here could block and
  // reading it would take bytes the test checks later. The placeholder keeps a failed read from
  // passing for an empty file.
  if (S_ISREG(st.st_mode)) entry.bytes = ReadFile(path).value_or("(unreadable)");
  if (S_ISLNK(st.st_mode)) {
    char text[4096];
    // readlink adds no terminating NUL, so the length has to come from its result. A failure gives
    // -1, which is clamped to 0 and leaves the link text empty.
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
    entry.link.assign(text, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  }
  return entry;
}

// Times, owner and inode number are not compared. Direct writes into a FIFO or device may change
// its times, and those cases use this check too.
void ExpectSame(const Entry& actual, const Entry& expected, const std::string& what) {
  EXPECT_EQ(actual.exists, expected.exists) << what;
  EXPECT_EQ(actual.mode, expected.mode) << what;
  EXPECT_BYTES(actual.bytes, expected.bytes);
  EXPECT_EQ(actual.link, expected.link) << what;
}

mode_t PlainCreateMode() {
  // The umask can be read only by setting it, so it is set to 0 for a moment and put back. It
  // belongs to the whole process: a file another thread created in between would get the wrong
  // mode. With a umask of 022 the result is 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The letters repeat every 26 bytes, which is no multiple of the 7-byte piece, so a piece that is
// lost, doubled or out of place shifts the pattern and shows. The bytes also differ from the "old
// bytes" of the files that stood there.
std::string Payload(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}

// A directory with what a case needs at OUT; holds the reading end of a FIFO open while it
// lives.
class Setting {
 public:
  // Why this machine cannot set `at` up, or nothing.
  static std::optional<std::string> WhyNot(At at, const TempDir& probe_dir) {
    // A device node is the one setting that needs a trial, since making it takes privilege and the
    // mount may forbid its use. Rows that need root for their user are sorted out by the test's
    // loop instead.
    if (at != At::kCharDevice) return std::nullopt;
    const std::string node = probe_dir / "null";
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
      return std::string("cannot make a device node here: ") + std::strerror(errno);
    }
    // Making the node is not enough: on a file system mounted nodev, mknod can succeed and the
    // open still fail.
    const int fd = ::open(node.c_str(), O_WRONLY);
    // Saved at once because the unlink that follows may change errno. The unlink comes before
    // either return, so a later call can make the node under the same name again.
    const int error = errno;
    ::unlink(node.c_str());
    if (fd < 0) return std::string("a device node cannot be opened here: ") + std::strerror(error);
    ::close(fd);
    return std::nullopt;
  }

  // Leaves target_ naming a path even when nothing is made there. Such a target looks absent both
  // before and after the run, so the checks on it need no special case.
  Setting(const TempDir& dir, At at) {
    out_ = dir / "OUT";
    target_ = dir / "TARGET";
    switch (at) {
      case At::kNothing:
        break;
      case At::kFile:
        MakeFile(out_, 0640);
        break;
      case At::kFileWithSetIdBits:
        // The set-id and sticky bits must not survive a replacement: the kept mode is masked with
        // 0777, so 07755 has to come out as 0755.
        MakeFile(out_, 07755);
        break;
      case At::kReadOnlyFile:
        MakeFile(out_, 0444);
        break;
      case At::kFileAnyoneMayWrite:
        MakeFile(out_, 0666);
        break;
      case At::kFileOnlyItsOwnerMayWrite:
        MakeFile(out_, 0644);
        break;
      case At::kLinkToFile:
        MakeFile(target_, 0604);
        Link("TARGET");
        break;
      case At::kLinkToFileElsewhere:
        EXPECT_EQ(::mkdir((dir / "elsewhere").c_str(), 0755), 0);
        target_ = dir / "elsewhere/TARGET";
        MakeFile(target_, 0604);
        // A relative link text is resolved from the directory of the link, so this one is absolute
        // to reach the other directory whatever the working directory is.
        Link(target_.c_str());
        break;
      case At::kChainOfLinks:
        MakeFile(target_, 0604);
        EXPECT_EQ(::symlink("TARGET", (dir / "LINK").c_str()), 0);
        Link("LINK");
        break;
      case At::kLinkToItself:
        Link("OUT");
        break;
      case At::kDanglingLink:
        Link("nowhere");
        break;
      case At::kLinkToDirectory:
        EXPECT_EQ(::mkdir(target_.c_str(), 0755), 0);
        Link("TARGET");
        break;
      case At::kLinkToFifoWithReader:
        MakeFifo(target_, true);
        Link("TARGET");
        break;
      case At::kLinkToDevNull:
        Link("/dev/null");
        break;
      case At::kDirectory:
        EXPECT_EQ(::mkdir(out_.c_str(), 0755), 0);
        break;
      case At::kFifoWithoutReader:
        MakeFifo(out_, false);
        break;
      case At::kFifoWithReader:
        MakeFifo(out_, true);
        break;
      case At::kCharDevice:
        EXPECT_EQ(::mknod(out_.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
        break;
      case At::kSocket:
        EXPECT_TRUE(MakeSocketFile(out_));
        break;
      case At::kNothingInReadOnlyDirectory:
        EXPECT_EQ(::mkdir((dir / "sub").c_str(), 0555), 0);
        // mkdir applies the umask and chmod does not. Under a umask of 077 the directory would be
        // 0500, and another user could not even search it.
        EXPECT_EQ(::chmod((dir / "sub").c_str(), 0555), 0);
        out_ = dir / "sub/OUT";
        break;
      case At::kFileInStickyDirectory:
        // In a sticky directory a user may create files but may not rename over one that belongs
        // to someone else, unless the directory is theirs. So the writes all succeed for nobody,
        // and the replacement fails only at the commit, with EPERM after 100 bytes.
        EXPECT_EQ(::chmod(dir.path().c_str(), 01777), 0);
        MakeFile(out_, 0666);
        break;
      case At::kNothingInMissingDirectory:
        out_ = dir / "missing/OUT";
        break;
      case At::kStandardOutput:
        // This path lies outside the temporary directory and resolves in the process that opens
        // it, so in the probe it means the pipe that the test collects as run.out.
        out_ = "/dev/stdout";
        break;
    }
  }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;
  ~Setting() {
    if (reader_ >= 0) ::close(reader_);
  }

  const std::string& out() const { return out_; }
  // The file a link at OUT leads to.
  const std::string& target() const { return target_; }
  // What was written into the FIFO so far.
  std::string ReadFifo() {
    std::string bytes;
    char buffer[4096];
    // The descriptor is non-blocking, so the loop ends on 0 when no writer is left and on -1 when
    // a writer is open but the FIFO is empty. Without a reader the result is empty. Bytes read are
    // gone, so a second call returns just what came later.
    for (ssize_t n; reader_ >= 0 && (n = ::read(reader_, buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

 private:
  // The mode is set after the write because the umask could strip bits at creation, and a mode
  // such as 0444 might stop the write itself. The file belongs to whoever runs the test, so it is
  // root's in the cases run as nobody.
  void MakeFile(const std::string& path, mode_t mode) {
    WriteFile(path, "old bytes");
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
  }
  // The text is stored as given and not resolved, which is what allows a link to itself and one to
  // a name that does not exist.
  void Link(const char* to) { EXPECT_EQ(::symlink(to, out_.c_str()), 0); }
  void MakeFifo(const std::string& path, bool read) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0);
    // Without O_NONBLOCK this open would wait for a writer, and the probe that writes is started
    // later by the same thread.
    if (read) reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  }

  std::string out_;
  std::string target_;
  int reader_ = -1;
};

// The parameter is the way the new file is made. The expectations in the table do not depend on
// it, so all the ways must look the same from outside.
class FileReplacementCase : public testing::TestWithParam<NewFile> {
 protected:
  void SetUp() override {
    if (auto why = WhyNoNewFileAs(GetParam())) GTEST_SKIP() << *why;
  }

  // Runs one case with one way of naming.
  void RunCase(const Case& c, bool named, const Expect& expect) {
    // The directory is declared before the setting so that it is destroyed after it: the FIFO's
    // reading end is closed first.
    TempDir dir;
    Setting setting(dir, c.at);
    // These snapshots must be taken before the probe runs, as the later checks compare against
    // them and not against fixed values.
    const Entry before = Look(setting.out());
    const Entry target_before = Look(setting.target());
    const Names listing_before = ListDir(dir.path());
    const std::string payload = Payload(c.bytes);

    RunOptions options;
    // With pieces of 7, the usual 100 bytes go out as 14 full pieces and one of 2, so the
    // replacement is carried through many writes.
    options.argv = {MIVOTA_REPLACE_PROBE_PATH, named ? "named" : "derived", setting.out(),
                    "--piece", "7"};
    if (c.abandon) options.argv.push_back("--abandon");
    // The file to keep is given by the same path as the output, so both lead to one file, directly
    // or through the link, and the probe must refuse before it writes.
    if (c.keep_target) options.argv.insert(options.argv.end(), {"--keep", setting.out()});
    options.stdin_bytes = payload;
    options.file_size_limit = c.file_size_limit;
    // Changing the user takes root. The test's loop has already left out these rows when it runs
    // as anyone else.
    if (c.user == User::kNobody) options.uid = 65534;
    AddFaults(options, FaultsFor(GetParam()));
    const RunResult run = test::Run(options);
    // A failed ASSERT leaves this function but not the loop that calls it, so the remaining cases
    // still run.
    ASSERT_EQ(run.setup_error, "");
    EXPECT_EQ(run.signal, 0);
    // The report is read from standard error because standard output may be the very thing written
    // to.
    EXPECT_EQ(run.err, expect.line + "\n");

    const Entry after = Look(setting.out());
    const std::string out_name = setting.out().substr(setting.out().rfind('/') + 1);
    Names listing = listing_before;
    // A name is added to the listing only where none stood before; replacing a file or a link
    // leaves the names as they were. Any other difference is a leftover of the replacement. The
    // sort puts the new name where the ordered comparison expects it.
    if (!before.exists && expect.after == After::kNewFile) {
      listing.push_back(out_name);
      std::sort(listing.begin(), listing.end());
    }
    // The output's directory is sub here, and the outer listing would show just the name sub, so a
    // leftover has to be looked for inside it.
    if (c.at == At::kNothingInReadOnlyDirectory) {
      EXPECT_EQ(ListDir(dir / "sub"), Names{}) << "a file was left behind";
    } else {
      EXPECT_EQ(ListDir(dir.path()), listing) << "a file was left behind";
    }
    switch (expect.after) {
      case After::kNewFile:
        EXPECT_EQ(after.mode, S_IFREG | PlainCreateMode());
        EXPECT_BYTES(after.bytes, payload);
        break;
      case After::kKeptMode:
        EXPECT_EQ(after.mode, S_IFREG | (before.mode & 0777));
        EXPECT_BYTES(after.bytes, payload);
        break;
      case After::kAsItWas:
        ExpectSame(after, before, "the name");
        break;
      case After::kThroughLink: {
        ExpectSame(after, before, "the link");
        const Entry target = Look(setting.target());
        EXPECT_EQ(target.mode, S_IFREG | (target_before.mode & 0777));
        EXPECT_BYTES(target.bytes, payload);
        break;
      }
      case After::kDirect:
        ExpectSame(after, before, "the name");
        // What went out directly can be read back from a pipe or FIFO. A null device keeps
        // nothing, so for it the probe's report and the unchanged name are the evidence.
        if (c.at == At::kStandardOutput) {
          EXPECT_BYTES(run.out, payload);
        } else if (c.at == At::kFifoWithReader || c.at == At::kLinkToFifoWithReader) {
          EXPECT_BYTES(setting.ReadFifo(), payload);
        }
        break;
    }
    // This also covers a derived name at which a link stood: the link has become a regular file,
    // and what it led to must not have been touched.
    if (expect.after != After::kThroughLink) {
      ExpectSame(Look(setting.target()), target_before, "what the link leads to");
    }
    // Holds for a refused FIFO and for a link to one that was replaced: not a single byte may have
    // reached the reader.
    if (expect.after != After::kDirect) {
      EXPECT_BYTES(setting.ReadFifo(), "");
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Platform, FileReplacementCase,
                         testing::Values(NewFile::kUnnamed, NewFile::kHiddenName,
                                         NewFile::kUnnameable),
                         [](const testing::TestParamInfo<NewFile>& info) {
                           return TestNameOf(info.param);
                         });

TEST_P(FileReplacementCase, EachCaseOfWhatStandsAtTheName) {
  const bool root = ::geteuid() == 0;
  TempDir probe_dir;
  std::vector<std::string> skipped;
  for (const Case& c : Cases()) {
    if (c.user != User::kAnyone && !root) {
      // Rows that cannot run are collected, not skipped on the spot, because GTEST_SKIP would end
      // the whole test and lose the rows that can.
      skipped.push_back(std::string(c.what) + ": needs root");
      continue;
    }
    if (auto why = Setting::WhyNot(c.at, probe_dir)) {
      skipped.push_back(std::string(c.what) + ": " + *why);
      continue;
    }
    for (const bool named : {false, true}) {
      // The wrapping gives both branches one type. The result is a temporary, and binding it to
      // the const reference keeps it alive to the end of the loop body.
      const std::optional<Expect>& expect = named ? std::optional<Expect>(c.named) : c.derived;
      if (!expect) continue;
      SCOPED_TRACE(std::string(c.what) + (named ? ", a path the user named" : ", a derived name"));
      RunCase(c, named, *expect);
    }
  }
  SkipIfRowsSkipped(skipped);
}

// A new file that the user named (init -o NEW) takes the place of nothing: not of what stands at
// the name when it begins, and not of what comes to stand there while its bytes are written.
TEST_P(FileReplacementCase, ANewFileReplacesNothingThatStandsAtTheName) {
  struct NewCase {
    const char* what;
    At at;
    bool appears;  // a file comes to stand at the name right before the commit
    std::string line;
  };
  const NewCase cases[] = {
      {"nothing", At::kNothing, false, "replaced 100 bytes"},
      {"a file", At::kFile, false, "begin not-created regular EEXIST"},
      {"a link to a file", At::kLinkToFile, false, "begin not-created symlink EEXIST"},
      {"a dangling link", At::kDanglingLink, false, "begin not-created symlink EEXIST"},
      {"a FIFO that is read", At::kFifoWithReader, false, "written directly 100 bytes"},
      {"a link to /dev/null", At::kLinkToDevNull, false, "written directly 100 bytes"},
      {"nothing, and a file that appears while the bytes are written", At::kNothing, true,
       "commit finish-failed 100 EEXIST"},
  };
  const std::string payload = Payload(100);
  for (const NewCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Setting setting(dir, c.at);
    const Entry before = Look(setting.out());
    const Names listing_before = ListDir(dir.path());
    RunOptions options;
    options.argv = {MIVOTA_REPLACE_PROBE_PATH, "new", setting.out(), "--piece", "7"};
    if (c.appears) options.argv.insert(options.argv.end(), {"--appears", setting.out()});
    options.stdin_bytes = payload;
    AddFaults(options, FaultsFor(GetParam()));
    const RunResult run = test::Run(options);
    ASSERT_EQ(run.setup_error, "");
    EXPECT_EQ(run.err, c.line + "\n");
    const Entry after = Look(setting.out());
    if (c.appears) {
      EXPECT_BYTES(after.bytes, "newcomer");
      EXPECT_EQ(ListDir(dir.path()), Names{"OUT"});
    } else if (c.line.starts_with("replaced")) {
      EXPECT_EQ(after.mode, S_IFREG | PlainCreateMode());
      EXPECT_BYTES(after.bytes, payload);
    } else {
      ExpectSame(after, before, "the name");
      EXPECT_EQ(ListDir(dir.path()), listing_before);
      if (c.at == At::kFifoWithReader) EXPECT_BYTES(setting.ReadFifo(), payload);
    }
  }
}

}  // namespace
}  // namespace mivota::test
