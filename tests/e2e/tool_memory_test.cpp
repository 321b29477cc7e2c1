// The memory of the companion command on hostile inputs: whatever the size of the input and the
// number of its findings, `check` and `convert` need no more than their own start-up, 16 MiB and
// twice the longest line, as a peak of resident memory and as a limit of the address space; `init`
// and `update`, which rewrite whole files, no more than that start-up, 16 MiB and twice what they
// read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run.h"
#include "tests/support/sanitizers.h"

namespace mivota::test {
namespace {

constexpr long kMiB = 1024 * 1024;
constexpr long kPage = 4096;
constexpr std::size_t kSize = 20'000'000;

// Writes to `path` a text line of `line` bytes with its CR LF (none for 0) and then `unit`
// repeated, `size` bytes in all, a block at a time. No large buffer is held: a child's peak of
// resident memory counts what its parent holds when it forks.
void WriteInput(const std::string& path, std::size_t line, const std::string& unit,
                std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const auto write_repeated = [&](const std::string& bytes, std::size_t total) {
    std::string block;
    while (block.size() < 256 * 1024) block += bytes;
    for (std::size_t done = 0; done < total; done += block.size()) {
      const std::size_t n = std::min(block.size(), total - done);
      ASSERT_EQ(::write(fd, block.data(), n), static_cast<ssize_t>(n));
    }
  };
  if (line != 0) {
    write_repeated("1: \"", 4);
    write_repeated("y", line - 7);
    write_repeated("\"\r\n", 3);
  }
  write_repeated(unit, size - line);
  ::close(fd);
}

// Runs mivota with `args` in `dir`, its standard output thrown away and its address space limited
// to `address_space` if given; what it keeps in temporary files goes to `dir`.
RunResult RunMivotaWith(const std::string& dir, const std::vector<std::string>& args,
                        std::optional<long> address_space) {
  RunOptions options = ProgramIn(dir, args, MIVOTA_PATH);
  options.stdout_path = "/dev/null";
  options.address_space_limit = address_space;
  options.extra_env = {"TMPDIR=" + dir};
  return test::Run(options);
}

// The least address space in which `mivota --version` runs, and its peak of resident memory.
struct StartUp {
  long space = 0;
  long resident_kb = 0;
};

StartUp MeasureStartUp(const std::string& dir) {
  long low = kPage, high = 256 * kMiB;
  EXPECT_EQ(RunMivotaWith(dir, {"--version"}, high).status, 0);
  while (high - low > kPage) {
    const long middle = (low + high) / 2 / kPage * kPage;
    (RunMivotaWith(dir, {"--version"}, middle).status == 0 ? high : low) = middle;
  }
  const StartUp start_up{high, RunMivotaWith(dir, {"--version"}, std::nullopt).max_rss_kb};
  std::cout << "[ MEMORY   ] mivota --version: address space " << start_up.space / 1024
            << " KiB, peak resident " << start_up.resident_kb << " KiB\n";
  return start_up;
}

constexpr const char* kSkipUnderAsan =
    "SKIPPED UNDER ADDRESSSANITIZER: its shadow memory needs terabytes of address space, and its "
    "own allocations are no measure of the command's";

TEST(ToolMemory, CheckAndConvertStayWithinTheLongestLine) {
  if (kAddressSanitizer) GTEST_SKIP() << kSkipUnderAsan;
  TempDir dir;
  const StartUp start_up = MeasureStartUp(dir.path());
  const long start_up_space = start_up.space;
  const long start_up_kb = start_up.resident_kb;

  struct Input {
    const char* what;
    const char* name;
    std::size_t line;  // of a text line at the start, with its CR LF; 0 for none
    const char* unit;
    std::size_t longest_line;
  };
  const Input inputs[] = {
      {"every byte 0xFF", "FF.TXT", 0, "\xFF", kSize},
      {"two million error lines", "ERRORS.TXT", 0, "xxxxxxxxx\r", 10},
      {"a line of 10 MB", "LINE.TXT", kSize / 2, "; c\r\n", kSize / 2},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"check"},
      {"check", "--format", "json"},
      {"convert", "--to-cp437"},
      {"convert", "--to-cp437", "-o", "OUT"},
      {"convert", "--to-utf8", "-o", "OUT"},
  };
  for (const Input& input : inputs) {
    WriteInput(dir / input.name, input.line, input.unit, kSize);
    const long bound = start_up_space + 16 * kMiB + 2 * static_cast<long>(input.longest_line);
    for (std::vector<std::string> args : commands) {
      args.insert(args.begin() + (args[0] == "check" ? 1 : 2), input.name);
      SCOPED_TRACE(std::string(input.what) + ": " + testing::PrintToString(args));
      const RunResult free_run = RunMivotaWith(dir.path(), args, std::nullopt);
      const RunResult limited = RunMivotaWith(dir.path(), args, bound);
      EXPECT_EQ(limited.signal, 0);
      EXPECT_EQ(limited.status, free_run.status) << limited.err.substr(0, 500);
      EXPECT_EQ(limited.err.find("out of memory"), std::string::npos);
      EXPECT_EQ(limited.err, free_run.err);
      EXPECT_LE(free_run.max_rss_kb,
                start_up_kb + (16 * kMiB + 2 * static_cast<long>(input.longest_line)) / 1024);
      std::cout << "[ MEMORY   ] " << input.what << ", " << testing::PrintToString(args)
                << ": peak resident " << free_run.max_rss_kb << " KiB\n";
    }
  }
}

// What `status` runs on in the tests of its bound: an input of 200 MB of `unit` repeated, as the
// translation alone, the translation against a small base, or the base of a small translation.
struct StatusInput {
  const char* what;
  const char* name;
  const char* unit;
  int status;                      // of `status` on it
  std::vector<std::string> roles;  // "alone", "translation", "base"
};

// Runs `status` on each input in each of its roles under RLIMIT_AS at the bound of `check`
// (start-up, 16 MiB and twice the longest line, which counts 258 bytes: none is a mark).
void ExpectStatusWithinTheBound(const std::vector<StatusInput>& inputs) {
  TempDir dir;
  const StartUp start_up = MeasureStartUp(dir.path());
  WriteFile(dir / "SMALL.TXT", "LANGID: \"eng\"\r\n1: \"a\"\r\n");
  const long bound = start_up.space + 16 * kMiB + 2 * 258;
  for (const StatusInput& input : inputs) {
    const std::string unit = input.unit;
    constexpr std::size_t kLarge = 200 * kMiB;
    WriteInput(dir / input.name, 0, unit, kLarge / unit.size() * unit.size());
    for (const std::string& role : input.roles) {
      const std::vector<std::string> args =
          role == "alone" ? std::vector<std::string>{"status", input.name}
          : role == "translation"
              ? std::vector<std::string>{"status",      "--format",  "json",
                                         "--reference", "SMALL.TXT", input.name}
              : std::vector<std::string>{"status", "--reference", input.name, "SMALL.TXT"};
      SCOPED_TRACE(std::string(input.what) + ": " + testing::PrintToString(args));
      const RunResult limited = RunMivotaWith(dir.path(), args, bound);
      EXPECT_EQ(limited.signal, 0);
      EXPECT_EQ(limited.status, input.status) << limited.err.substr(0, 500);
      EXPECT_EQ(limited.err.find("out of memory"), std::string::npos);
      EXPECT_LE(limited.max_rss_kb, start_up.resident_kb + 16 * kMiB / 1024);
      std::cout << "[ MEMORY   ] " << input.what << ", " << testing::PrintToString(args)
                << ": peak resident " << limited.max_rss_kb << " KiB\n";
    }
    ::unlink((dir / input.name).c_str());
  }
}

// `status` reads each source as a stream and keeps of a line only what decides a state: 200 MB of
// comment lines, of text lines of one string, or one line without an end, as the translation or
// as the base, count within the bound of `check`.
TEST(ToolMemory, StatusStaysWithinTheLongestLine) {
  if (kAddressSanitizer) GTEST_SKIP() << kSkipUnderAsan;
  ExpectStatusWithinTheBound({
      {"comment lines",
       "COMMENTS.TXT",
       "; a comment line\r\n",
       0,
       {"alone", "translation", "base"}},
      {"text lines of one string",
       "TEXT.TXT",
       "1: \"a text line of string 1, which the language file keeps the first 255 bytes of; the "
       "status digests it whole\"\r\n",
       0,
       {"translation", "base"}},
      {"a line without an end", "FF.TXT", "\xFF", 1, {"alone", "translation", "base"}},
  });
}

// Each key line of a base is a part of its own, which a key line of the translation is paired
// with: their digests go to a temporary file, the translation's are counted as they come.
TEST(ToolMemory, StatusKeepsTheKeyLinesOfABaseInAFile) {
  if (kAddressSanitizer) GTEST_SKIP() << kSkipUnderAsan;
  ExpectStatusWithinTheBound({
      {"key lines of one string",
       "KEYS.TXT",
       "1+ \"a key line of string 1, which as a part of its own is paired with the translation's "
       "key line\"\r\n",
       0,
       {"translation", "base"}},
  });
}

// An input that never ends is read as long as it is fed, as `wc` reads it, in the same bound: the
// run is still going when the test ends it.
TEST(ToolMemory, StatusReadsAnEndlessInputInFlatMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << kSkipUnderAsan;
  TempDir dir;
  const StartUp start_up = MeasureStartUp(dir.path());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"status", "/dev/zero"},
        std::vector<std::string>{"status", "--reference", "/dev/zero", "SOURCE.TXT"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    RunOptions options = ProgramIn(dir.path(), args, MIVOTA_PATH);
    options.address_space_limit = start_up.space + 16 * kMiB + 2 * 258;
    Child child(options);
    ASSERT_EQ(child.setup_error(), "");
    ::usleep(500 * 1000);  // long enough to read gigabytes
    child.Signal(SIGTERM);
    const RunResult run = child.Wait();
    EXPECT_EQ(run.signal, SIGTERM) << run.err;
    EXPECT_EQ(run.err, "");
  }
}

// Writes to `path` the lines of `header` and then blocks of 1,000 lines, `size` bytes or a little
// more in all: comment lines of 30 to 100 bytes, ten of them longer than 255 bytes, every 20th
// line blank, and a text line of each of the strings 1 to 250, so that each string has a text
// line in every block.
void WriteSourceOfBlocks(const std::string& path, const std::string& header, std::size_t size) {
  std::string block;
  for (int i = 0; i < 1000; ++i) {
    if (i % 4 == 1) {
      block += std::to_string(1 + i / 4) + ": \"Text line " + std::to_string(i) +
               " of a long source, %s and ^G in it\"";
    } else if (i % 100 == 3) {
      block += "; a long comment line " + std::string(260 + i * 13 % 400, 'y');
    } else if (i % 20 != 7) {
      block += "; comment line " + std::to_string(i) + " of the block, " +
               std::string(10 + i * 7 % 60, 'x');
    }
    block += "\r\n";
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
  for (std::size_t done = header.size(); done < size; done += block.size()) {
    ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  }
  ::close(fd);
}

// Writes to `path` the header `head` and then `unit` repeated up to `size` bytes, a block at a
// time.
void WriteRepeated(const std::string& path, const std::string& head, const std::string& unit,
                   std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  std::string block;
  while (block.size() < 256 * 1024) block += unit;
  for (std::size_t done = head.size(); done < size; done += block.size()) {
    ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  }
  ::close(fd);
}

// A translation compared with its base holds of both only what their strings mean (at most 500
// strings of 255 bytes, their first key lines and marks), whatever their size: the bound of check
// alone. Each of 200 strings (as many as the offset limit lets stand full) has key lines and text
// lines again and again, under marks, so that every comparison has its most to keep.
TEST(ToolMemory, CheckAgainstABaseStaysWithinTheBoundOfCheck) {
  if (kAddressSanitizer) GTEST_SKIP() << kSkipUnderAsan;
  TempDir dir;
  const StartUp start_up = MeasureStartUp(dir.path());
  std::string base_unit, translation_unit;
  for (int n = 1; n <= 200; ++n) {
    const std::string number = std::to_string(n);
    base_unit += number + "+ \"yn\"\r\n" + number + ": \"Save the file %s? \"\r\n";
    translation_unit += ";? " + number + "+ \"YN\"\r\n" + number + "+ \"jn\"\r\n;? " + number +
                        ": \"Save the file %s? \"\r\n" + number +
                        ": \"Die Datei %s speichern?#0D#0A\"\r\n";
  }
  constexpr std::size_t kPairSize = kSize / 2;
  WriteRepeated(dir / "EN.TXT", "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n", base_unit, kPairSize);
  WriteRepeated(dir / "DE.TXT", "LANGID: \"deu\"\r\nPROGNAME: \"edit\"\r\n", translation_unit,
                kPairSize);
  const long bound = start_up.space + 16 * kMiB + 2 * 255;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", "--ignore=repeated-text", "--ignore=text-cut",
                                 "--reference", "EN.TXT", "DE.TXT"},
        std::vector<std::string>{"check", "--format=sarif", "--reference", "EN.TXT", "DE.TXT"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const RunResult free_run = RunMivotaWith(dir.path(), args, std::nullopt);
    const RunResult limited = RunMivotaWith(dir.path(), args, bound);
    EXPECT_EQ(limited.signal, 0);
    EXPECT_EQ(free_run.status, 0) << free_run.err.substr(0, 500);
    EXPECT_EQ(limited.status, free_run.status) << limited.err.substr(0, 500);
    EXPECT_EQ(limited.err, free_run.err);
    // The comparisons found what they compare.
    if (args[1] != "--format=sarif") {
      EXPECT_NE(free_run.err.find("warning: text of string 200"), std::string::npos);
    }
    EXPECT_LE(free_run.max_rss_kb, start_up.resident_kb + 16 * kMiB / 1024);
    std::cout << "[ MEMORY   ] check against a base of " << kPairSize / 1000000
              << " MB: peak resident " << free_run.max_rss_kb << " KiB\n";
  }
}

long FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// init and update hold the sources they read and the lines sorted into parts (eight bytes a
// line), and write what they make as they make it: on a base of 200 MB, a new translation of it
// with a copy of every line,
// that translation brought in step (nothing changes) and against a base of one string (every
// other string becomes obsolete, so every text line is rewritten), each under RLIMIT_AS at its
// start-up, 16 MiB and twice the sum of its inputs.
TEST(ToolMemory, InitAndUpdateStayWithinTwiceTheirInputs) {
  if (kAddressSanitizer) GTEST_SKIP() << kSkipUnderAsan;
  TempDir dir;
  const StartUp start_up = MeasureStartUp(dir.path());
  WriteSourceOfBlocks(dir / "BASE.TXT", "LANGID: \"ENG\"\r\nPROGNAME: \"LONG\"\r\n", 200 * kMiB);
  WriteFile(dir / "SMALL.TXT", "LANGID: \"ENG\"\r\nPROGNAME: \"LONG\"\r\n1: \"One\"\r\n");
  struct Step {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> inputs;
  };
  const Step steps[] = {
      {"a new translation of a base of 200 MB",
       {"init", "--reference", "BASE.TXT", "--langid", "deu", "--fill", "-o", "NEW.TXT"},
       {"BASE.TXT"}},
      {"that translation in step with its base",
       {"update", "--reference", "BASE.TXT", "NEW.TXT"},
       {"BASE.TXT", "NEW.TXT"}},
      {"that translation against a base of one string",
       {"update", "--reference", "SMALL.TXT", "NEW.TXT"},
       {"SMALL.TXT", "NEW.TXT"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.what) + ": " + testing::PrintToString(step.args));
    long read = 0;
    for (const std::string& input : step.inputs) read += FileSize(dir / input);
    const auto begun = std::chrono::steady_clock::now();
    const RunResult limited =
        RunMivotaWith(dir.path(), step.args, start_up.space + 16 * kMiB + 2 * read);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - begun);
    EXPECT_EQ(limited.signal, 0);
    EXPECT_EQ(limited.status, 0) << limited.err.substr(0, 500);
    EXPECT_EQ(limited.err.find("out of memory"), std::string::npos);
    EXPECT_LE(limited.max_rss_kb, start_up.resident_kb + (16 * kMiB + 2 * read) / 1024);
    std::cout << "[ MEMORY   ] " << step.what << " (" << read / 1024 << " KiB read), "
              << testing::PrintToString(step.args) << ": peak resident " << limited.max_rss_kb
              << " KiB, " << took.count() << " ms\n";
  }
  // The last step made every string but the first obsolete, and the copy of the first follows
  // its new base text.
  const std::optional<std::string> made = ReadFile(dir / "NEW.TXT");
  ASSERT_TRUE(made.has_value());
  EXPECT_NE(made->find("\r\n;~ 2: \"Text line 5 of a long source, %s and ^G in it\"\r\n"),
            std::string::npos);
  EXPECT_NE(made->find("\r\n1: \"One\"\r\n"), std::string::npos);
}

// The messages of a client to `mivota lsp`, written to a file a block at a time: framed bodies,
// each made of a head, a unit repeated and a tail, or bytes as they are.
class ClientInput {
 public:
  explicit ClientInput(const std::string& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    EXPECT_GE(fd_, 0);
  }
  ~ClientInput() { ::close(fd_); }
  void Raw(std::string_view bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Message(std::string_view head, std::string_view unit = "", std::size_t count = 0,
               std::string_view tail = "") {
    const std::size_t length = head.size() + unit.size() * count + tail.size();
    Raw("Content-Length: " + std::to_string(length) + "\r\n\r\n");
    Raw(head);
    std::string block;
    while (block.size() < 256 * 1024 && !unit.empty()) block += unit;
    const std::size_t per_block = unit.empty() ? 0 : block.size() / unit.size();
    for (std::size_t done = 0; done < count; done += per_block) {
      Raw(std::string_view(block).substr(0, std::min(per_block, count - done) * unit.size()));
    }
    Raw(tail);
  }

 private:
  int fd_;
};

constexpr std::string_view kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{}}})";
constexpr std::string_view kShutdown = R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})";
constexpr std::string_view kExit = R"({"jsonrpc":"2.0","method":"exit"})";

// Runs `mivota lsp` in `dir` on the messages of the file `input`, its address space limited to
// `address_space`.
RunResult RunLsp(const std::string& dir, const std::string& input, long address_space) {
  RunOptions options;
  options.argv = {"/bin/sh", "-c", "exec \"$0\" lsp <\"$1\"", MIVOTA_PATH, input};
  options.cwd = dir;
  options.stdout_path = "/dev/null";
  options.address_space_limit = address_space;
  return test::Run(options);
}

// The language server holds what it is sent within its start-up, 16 MiB and twice the texts of
// the documents open: a document of 100 MB opened and changed by a range, one of 40 MB sent as
// escapes six times its size, a million messages, a length at the limit that never comes, a body
// nested without end, one of more values than a message may hold, and a hover that brings in
// what the server knows of 120 sources of the program in the workspace, 12 MB in all.
TEST(ToolMemory, TheLanguageServerStaysWithinTwiceItsDocuments) {
  if (kAddressSanitizer) GTEST_SKIP() << kSkipUnderAsan;
  TempDir dir;
  const StartUp start_up = MeasureStartUp(dir.path());
  const std::string open_head =
      R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file://)" +
      dir.path() + R"(/BIG.TXT","languageId":"mivota","version":1,"text":"PROGNAME: \"t\"\r\n)";
  constexpr std::string_view kOpenTail = R"("}}})";
  const std::string change =
      R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file://)" +
      dir.path() +
      R"(/BIG.TXT","version":2},"contentChanges":[{"range":{"start":{"line":5,"character":0},)"
      R"("end":{"line":5,"character":1}},"text":"2"}]}})";
  struct Case {
    const char* what;
    int status;
    std::size_t document;  // the bytes of the open document's text
    std::function<void(ClientInput&)> write;
  };
  // A string line of 37 bytes, as the client sends it: 41.
  constexpr std::string_view kLine = R"(1: \"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\"\r\n)";
  constexpr std::size_t kLines = 100'000'000 / 37;
  const Case cases[] = {
      {"a document of 100 MB", 0, 15 + kLines * 37,
       [&](ClientInput& in) {
         in.Message(kInitialize);
         in.Message(open_head, kLine, kLines, kOpenTail);
         in.Message(change);
         in.Message(kShutdown);
         in.Message(kExit);
       }},
      {"a document of 40 MB in escapes", 0, 15 + 40'000'000,
       [&](ClientInput& in) {
         in.Message(kInitialize);
         in.Message(open_head, R"(\u0079)", 40'000'000, kOpenTail);
         in.Message(kShutdown);
         in.Message(kExit);
       }},
      {"a million messages", 0, 0,
       [&](ClientInput& in) {
         in.Message(kInitialize);
         std::string block;
         const std::string body = R"({"jsonrpc":"2.0","id":7,"method":"unknown/method"})";
         const std::string framed =
             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
         for (int i = 0; i < 1000; ++i) block += framed;
         for (int i = 0; i < 1000; ++i) in.Raw(block);
         in.Message(kShutdown);
         in.Message(kExit);
       }},
      {"a length at the limit that never comes", 1, 0,
       [&](ClientInput& in) {
         in.Message(kInitialize);
         in.Raw("Content-Length: 268435456\r\n\r\n[\"");
       }},
      {"a length beyond any number", 1, 0,
       [&](ClientInput& in) {
         in.Message(kInitialize);
         in.Raw("Content-Length: 99999999999999999999999999\r\n\r\n");
       }},
      {"a body nested without end", 1, 0,
       [&](ClientInput& in) {
         in.Message(kInitialize);
         in.Message("", "[", 200'000'000);
       }},
      {"a body of more values than a message holds", 1, 0,
       [&](ClientInput& in) {
         in.Message(kInitialize);
         in.Message("[", "0,", 100'000'000, "0]");
       }},
      {"a hover over a workspace of 120 sources", 0, 15 + 1000 * 37,
       [&](ClientInput& in) {
         const std::string workspace = dir / "workspace";
         ::mkdir(workspace.c_str(), 0755);
         std::string source = "PROGNAME: \"t\"\r\nLANGID: \"xx\"\r\n";
         for (int n = 1; n <= 500; ++n) {
           source += std::to_string(n) + ": \"" + std::string(200, 'w') + "\"\r\n";
         }
         for (int i = 0; i < 120; ++i) {
           WriteFile(workspace + "/L" + std::to_string(i) + ".TXT", source);
         }
         in.Message(
             R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"rootUri":"file://)" +
             workspace + R"(","capabilities":{}}})");
         in.Message(open_head, kLine, 1000, kOpenTail);
         in.Message(
             R"({"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":)"
             R"({"uri":"file://)" +
             dir.path() + R"(/BIG.TXT"},"position":{"line":1,"character":1}}})");
         in.Message(kShutdown);
         in.Message(kExit);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string input = dir / "client";
    {
      ClientInput in(input);
      c.write(in);
    }
    const long extra = 16 * kMiB + 2 * static_cast<long>(c.document);
    const RunResult run = RunLsp(dir.path(), input, start_up.space + extra);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, c.status) << run.err.substr(0, 500);
    EXPECT_EQ(run.err, "");
    EXPECT_LE(run.max_rss_kb, start_up.resident_kb + extra / 1024);
    std::cout << "[ MEMORY   ] mivota lsp, " << c.what << ": peak resident " << run.max_rss_kb
              << " KiB\n";
    ::unlink(input.c_str());
  }
}

}  // namespace
}  // namespace mivota::test
