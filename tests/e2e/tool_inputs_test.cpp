// The inputs of the mivota commands as a shell hands them over: "-" for standard input,
// /dev/stdin, a FIFO and a process substitution, each read as a stream, against a regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run.h"

namespace mivota::test {
namespace {

const std::string kSource =
    "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\nYESDEF: \"Yes\"\r\n1: \"J\x84\"\r\n";

// Writes `bytes` into the FIFO `path` once a reader has opened it (the writer's open would fail
// before), then closes it. Gives up after about ten seconds without a reader.
void FeedFifo(const std::string& path, const std::string& bytes) {
  int fd = -1;
  for (int attempt = 0; attempt < 10000 && fd < 0; ++attempt) {
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO) ::usleep(1000);
  }
  if (fd < 0) return;
  ::fcntl(fd, F_SETFL, 0);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

enum class Kind { kFile, kDash, kDevStdin, kFifo, kProcessSubstitution };

struct Way {
  Kind kind;
  const char* what;
};

const Way kWays[] = {
    {Kind::kFile, "a regular file"},
    {Kind::kDash, "-"},
    {Kind::kDevStdin, "/dev/stdin"},
    {Kind::kFifo, "a FIFO"},
    {Kind::kProcessSubstitution, "a process substitution"},
};

// Runs `mivota ARGS... INPUT` in `dir`, INPUT handing over the bytes of the file `file` there the
// way `kind` says; `name` is set to the name the command was given.
RunResult RunWith(const TempDir& dir, Kind kind, std::vector<std::string> args,
                  const std::string& file, std::string& name) {
  const std::string bytes = ReadFile(dir / file).value_or("");
  RunOptions options;
  options.cwd = dir.path();
  options.argv = {MIVOTA_PATH};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  switch (kind) {
    case Kind::kFile:
      name = file;
      break;
    case Kind::kDash:
      name = "-";
      options.stdin_bytes = bytes;
      break;
    case Kind::kDevStdin:
      name = "/dev/stdin";
      options.stdin_bytes = bytes;
      break;
    case Kind::kFifo: {
      name = "FIFO";
      EXPECT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
      options.argv.push_back(name);
      std::thread writer(FeedFifo, dir / name, bytes);
      const RunResult run = Run(options);
      writer.join();
      ::unlink((dir / name).c_str());
      return run;
    }
    case Kind::kProcessSubstitution: {
      // bash hands the command a name such as /dev/fd/63, a pipe from `cat`.
      std::string script = "exec \"$@\" <(cat " + file + ")";
      options.argv.insert(options.argv.begin(), {"/bin/bash", "-c", script, "bash"});
      const RunResult run = Run(options);
      name = "/dev/fd/";
      return run;
    }
  }
  options.argv.push_back(name);
  return Run(options);
}

TEST(ToolInputs, CheckReadsEveryKindOfInput) {
  TempDir dir;
  WriteFile(dir / "S.TXT", kSource);
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what);
    std::string name;
    const RunResult run = RunWith(dir, way.kind, {"check", "--stats"}, "S.TXT", name);
    EXPECT_TRUE(run.err.starts_with(name)) << run.err;
    EXPECT_NE(run.err.find(":3:11: warning: YESDEF: keeps only the first byte of 'Yes' ('Y')\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find(": EDIT.ENG, 1 entry, 1 text line, 2 bytes of text"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.status, 0);
  }
}

TEST(ToolInputs, DumpReadsEveryKindOfInput) {
  TempDir dir;
  WriteFile(dir / "S.TXT", kSource);
  ASSERT_EQ(RunMivotac(dir.path(), {"S.TXT"}).status, 0);
  const std::string expected = RunMivota(dir.path(), {"dump", "EDIT.ENG"}).out;
  ASSERT_NE(expected, "");
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what);
    std::string name;
    const RunResult run = RunWith(dir, way.kind, {"dump"}, "EDIT.ENG", name);
    EXPECT_BYTES(run.out, expected);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
  // A stream is read up to one byte more than a language file can have; the writer of the rest
  // (`cat`, not this test) then finds the pipe closed.
  WriteFile(dir / "BIG", std::string(200000, 'x'));
  std::string name;
  const RunResult big = RunWith(dir, Kind::kProcessSubstitution, {"dump"}, "BIG", name);
  EXPECT_TRUE(big.err.starts_with(name)) << big.err;
  EXPECT_NE(big.err.find(": error: at byte 130078: more than 130078 bytes, a language file at "
                         "most 130078\n"),
            std::string::npos)
      << big.err;
  EXPECT_EQ(big.status, 1);
}

TEST(ToolInputs, ConvertReadsEveryKindOfInput) {
  TempDir dir;
  WriteFile(dir / "S.TXT", kSource);
  const std::string expected = RunMivota(dir.path(), {"convert", "--to-utf8", "S.TXT"}).out;
  ASSERT_NE(expected.find("J\xC3\xA4"), std::string::npos) << expected;
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what);
    std::string name;
    const RunResult run = RunWith(dir, way.kind, {"convert", "--to-utf8"}, "S.TXT", name);
    EXPECT_BYTES(run.out, expected);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

// A pattern finds its matches as mivotac does, and opens them as mivotac does: a FIFO among them
// cannot be opened, and is not waited on (`timeout` ends a run that would wait for a writer).
TEST(ToolInputs, AFifoThatAPatternMatchesIsNoSource) {
  TempDir dir;
  WriteFile(dir / "A.TXT", kSource);
  ASSERT_EQ(::mkfifo((dir / "F.TXT").c_str(), 0600), 0);
  const std::string refused = "mivota: F.TXT: cannot open: it is a FIFO, not a regular file\n";
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  const Row rows[] = {
      {{"check", "*.TXT"},
       "A.TXT:3:11: warning: YESDEF: keeps only the first byte of 'Yes' ('Y')\n"
       "YESDEF: \"Yes\"\n          ^\n" +
           refused},
      {{"compile", "-d", "out", "*.TXT"}, refused},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    RunOptions options;
    options.cwd = dir.path();
    options.argv = {"/usr/bin/timeout", "60", MIVOTA_PATH};
    options.argv.insert(options.argv.end(), row.args.begin(), row.args.end());
    const RunResult run = test::Run(options);
    EXPECT_BYTES(run.err, row.err);
    EXPECT_EQ(run.status, 1);
  }
  EXPECT_TRUE(ReadFile(dir / "out/EDIT.ENG")) << "the regular match is compiled";
}

}  // namespace
}  // namespace mivota::test
