// The memory of the companion command on hostile inputs: whatever the size of the input and the
// number of its findings, `check` and `convert` need no more than their own start-up, 16 MiB and
// twice the longest line, as a peak of resident memory and as a limit of the address space; `init`
// and `update`, which rewrite whole files, no more than that start-up, 16 MiB and twice what they
// read.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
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

// Writes to `path` the header `head` and then `unit` `count` times, a block at a time.
void WriteUnits(const std::string& path, const std::string& head, const std::string& unit,
                std::size_t count) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  // A block of 256 KiB or so: a child's peak of resident memory counts what its parent holds
  // when it forks.
  const std::size_t kPerBlock = std::max<std::size_t>(1, 256 * 1024 / unit.size());
  std::string block;
  for (std::size_t i = 0; i < kPerBlock; ++i) block += unit;
  for (std::size_t done = 0; done < count; done += kPerBlock) {
    const std::size_t n = std::min(kPerBlock, count - done) * unit.size();
    ASSERT_EQ(::write(fd, block.data(), n), static_cast<ssize_t>(n));
  }
  ::close(fd);
}

// The last `size` bytes of the file `path` (all of a shorter one).
std::string TailOf(const std::string& path, std::size_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  struct stat st;
  EXPECT_EQ(::fstat(fd, &st), 0);
  const auto length = static_cast<std::size_t>(st.st_size);
  std::string tail(std::min(size, length), '\0');
  EXPECT_EQ(::pread(fd, tail.data(), tail.size(), static_cast<off_t>(length - tail.size())),
            static_cast<ssize_t>(tail.size()));
  ::close(fd);
  return tail;
}

// po export reads its sources as streams, a line at a time, and exports them a piece at a time,
// keeping the pieces and their entries in temporary files: a pair of 200 MB in which nearly every
// line is a key line, each a part and an entry of its own, in every state (translated,
// untranslated, under review, missing), within the bound of check (no line is longer than 258
// bytes). The last entry is the last key line's. And 200 MB of comment lines above no part, as
// the translation or as the base.
TEST(ToolMemory, PoExportStaysWithinTheLongestLine) {
  if (kAddressSanitizer) GTEST_SKIP() << kSkipUnderAsan;
  TempDir dir;
  const StartUp start_up = MeasureStartUp(dir.path());
  std::string base_head = "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n";
  std::string translation_head = "LANGID: \"deu\"\r\nPROGNAME: \"edit\"\r\n";
  std::string base_unit, translation_unit;
  for (int n = 1; n <= 200; ++n) {
    const std::string number = std::to_string(n);
    base_head += number + ": \"Text of string " + number + "\"\r\n";
    translation_head += number + ": \"Text der Zeichenkette " + number + "\"\r\n";
    const std::string key = "Key line of string " + number +
                            ", a part of its own, which the translation's key line of its place "
                            "translates";
    base_unit += number + "+ \"" + key + "\"\r\n";
    switch (n % 4) {
      case 0:
        translation_unit += number + "+ \"Tastenzeile der Zeichenkette " + number + "\"\r\n";
        break;
      case 1:
        translation_unit +=
            ";? " + number + "+ \"" + key + "\"\r\n" + number + "+ \"" + key + "\"\r\n";
        break;
      case 2:
        translation_unit += ";! " + number + "+ \"An older key line\"\r\n" + number +
                            "+ \"Tastenzeile, zu pruefen\"\r\n";
        break;
    }
  }
  const std::size_t units = 100 * kMiB / base_unit.size();
  WriteUnits(dir / "EN.TXT", base_head, base_unit, units);
  WriteUnits(dir / "DE.TXT", translation_head, translation_unit, units);
  const long pair = FileSize(dir / "EN.TXT") + FileSize(dir / "DE.TXT");
  const std::vector<std::string> args = {"po",     "export", "--reference", "EN.TXT",
                                         "DE.TXT", "-o",     "DE.PO"};
  const auto begun = std::chrono::steady_clock::now();
  const RunResult limited = RunMivotaWith(dir.path(), args, start_up.space + 16 * kMiB + 2 * 258);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - begun);
  EXPECT_EQ(limited.signal, 0);
  EXPECT_EQ(limited.status, 0);
  EXPECT_EQ(limited.err, "");
  EXPECT_LE(limited.max_rss_kb, start_up.resident_kb + 16 * kMiB / 1024);
  std::cout << "[ MEMORY   ] po export of a pair of " << pair / 1000000
            << " MB of key lines: peak resident " << limited.max_rss_kb << " KiB, " << took.count()
            << " ms\n";
  const std::string last_entry =
      "\n\n#: EN.TXT:" + std::to_string(202 + units * 200) + "\nmsgctxt \"200+" +
      std::to_string(units) +
      "\"\nmsgid \"\"\n\"KEY LINE OF STRING 200, A PART OF ITS OWN, WHICH THE TRANSLATION'S KEY "
      "LINE \"\n\"OF ITS PLACE TRANSLATES\"\nmsgstr \"TASTENZEILE DER ZEICHENKETTE 200\"\n";
  EXPECT_EQ(TailOf(dir / "DE.PO", last_entry.size()), last_entry)
      << "of " << FileSize(dir / "DE.PO") << " bytes";
  ::unlink((dir / "DE.PO").c_str());
  // The comments above a part go with its entry; 200 MB of them above none, as the translation
  // or as the base, are held no longer than a block.
  WriteFile(dir / "SMALL.TXT", "LANGID: \"eng\"\r\n1: \"a\"\r\n");
  WriteInput(dir / "COMMENTS.TXT", 0, "; a comment line\r\n", 200 * kMiB / 18 * 18);
  for (const std::vector<std::string>& comments_args :
       {std::vector<std::string>{"po", "export", "--reference", "SMALL.TXT", "COMMENTS.TXT"},
        std::vector<std::string>{"po", "export", "--reference", "COMMENTS.TXT", "SMALL.TXT"}}) {
    SCOPED_TRACE(testing::PrintToString(comments_args));
    const RunResult run =
        RunMivotaWith(dir.path(), comments_args, start_up.space + 16 * kMiB + 2 * 258);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_LE(run.max_rss_kb, start_up.resident_kb + 16 * kMiB / 1024);
    std::cout << "[ MEMORY   ] " << testing::PrintToString(comments_args) << ": peak resident "
              << run.max_rss_kb << " KiB\n";
  }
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

// Writes `bytes` to the open file `fd`, a block at a time as it grows past 256 KiB, and all that
// is left when `last`.
void WriteBuffered(int fd, std::string& bytes, bool last = false) {
  if (bytes.size() < 256 * 1024 && !last) return;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  bytes.clear();
}

constexpr const char* kPoHeader =
    "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"X-Mivota-LangId: deu\\n\"\n\"X-Mivota-ProgName: LONG\\n\"\n\n";

// Writes to `path` the PO file of a translation of the strings 1 to 250, `size` bytes in all or a
// little more, almost all of it translator comments: each entry has as many comment lines as its
// share of the size takes.
void WriteCommentedPo(const std::string& path, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::string out = kPoHeader;
  for (int n = 1; n <= 250; ++n) {
    for (std::size_t share = 0; share < size / 250;) {
      const std::string line = "# a comment of the translator, line " + std::to_string(share) +
                               " of the entry of string " + std::to_string(n) + "\n";
      share += line.size();
      out += line;
      WriteBuffered(fd, out);
    }
    const std::string number = std::to_string(n);
    out += "msgctxt \"" + number + ":\"\nmsgid \"Text " + number + "\"\nmsgstr \"Der Text " +
           number + "\"\n\n";
  }
  WriteBuffered(fd, out, true);
  ::close(fd);
}

// Writes to `path` a compendium of `size` bytes or a little more: entries of one reference, the
// texts "Open the file number N" and their translations.
void WriteCompendium(const std::string& path, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::string out = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  std::size_t written = 0;
  for (int n = 1; written < size; ++n) {
    const std::string number = std::to_string(n);
    const std::string entry = "#: src/file" + std::to_string(n % 100) + ".c:" + number +
                              "\nmsgid \"Open the file number " + number +
                              "\"\nmsgstr \"Die Datei Nummer " + number + " oeffnen\"\n\n";
    written += entry.size();
    out += entry;
    WriteBuffered(fd, out);
  }
  WriteBuffered(fd, out, true);
  ::close(fd);
}

// po import and the memories of init and update hold no more than their start-up, 16 MiB and
// twice what they read: a PO file of 200 MB that is almost all comments imported alone and
// brought in step with a base, and a compendium of 200 MB that init and update fill from.
TEST(ToolMemory, PoImportAndMemoriesStayWithinTwiceTheirInputs) {
  if (kAddressSanitizer) GTEST_SKIP() << kSkipUnderAsan;
  TempDir dir;
  const StartUp start_up = MeasureStartUp(dir.path());
  WriteCommentedPo(dir / "COMMENTS.po", 200 * kMiB);
  WriteCompendium(dir / "COMPENDIUM.po", 200 * kMiB);
  WriteFile(dir / "SMALL.TXT",
            "LANGID: \"ENG\"\r\nPROGNAME: \"LONG\"\r\n1: \"Open the file number 7\"\r\n"
            "2: \"Open the file number 2000000\"\r\n");
  ASSERT_EQ(RunMivotaWith(dir.path(),
                          {"init", "--reference", "SMALL.TXT", "--langid", "deu", "-o", "NEW.TXT"},
                          std::nullopt)
                .status,
            0);
  struct Step {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> inputs;
  };
  const Step steps[] = {
      {"a PO file of 200 MB of comments imported",
       {"po", "import", "COMMENTS.po", "-o", "IMPORTED.TXT"},
       {"COMMENTS.po"}},
      {"that PO file brought in step with a base",
       {"po", "import", "--reference", "SMALL.TXT", "COMMENTS.po", "-o", "IN_STEP.TXT"},
       {"COMMENTS.po", "SMALL.TXT"}},
      {"a new translation filled from a compendium of 200 MB",
       {"init", "--reference", "SMALL.TXT", "--langid", "deu", "--memory", "COMPENDIUM.po", "-o",
        "FILLED.TXT"},
       {"SMALL.TXT", "COMPENDIUM.po"}},
      {"a translation updated from it",
       {"update", "--reference", "SMALL.TXT", "--memory", "COMPENDIUM.po", "NEW.TXT"},
       {"SMALL.TXT", "NEW.TXT", "COMPENDIUM.po"}},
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
  // What each made: the comments and translations of the PO file, the base text's translation
  // from the compendium.
  const std::optional<std::string> imported = ReadFile(dir / "IMPORTED.TXT");
  ASSERT_TRUE(imported.has_value());
  EXPECT_NE(
      imported->find("\r\n; a comment of the translator, line 0 of the entry of string 250\r\n"),
      std::string::npos);
  EXPECT_NE(imported->find(" of the entry of string 250\r\n;= 250: \"Text 250\"\r\n250: \"Der Text "
                           "250\"\r\n"),
            std::string::npos);
  const std::optional<std::string> in_step = ReadFile(dir / "IN_STEP.TXT");
  ASSERT_TRUE(in_step.has_value());
  EXPECT_NE(in_step->find("\r\n;~ 250: \"Der Text 250\"\r\n"), std::string::npos);
  for (const char* made : {"FILLED.TXT", "NEW.TXT"}) {
    const std::optional<std::string> filled = ReadFile(dir / made);
    ASSERT_TRUE(filled.has_value());
    EXPECT_NE(filled->find(";= 1: \"Open the file number 7\"\r\n1: \"Die Datei Nummer 7 oeffnen\""),
              std::string::npos)
        << made;
    EXPECT_NE(filled->find("2: \"Die Datei Nummer 2000000 oeffnen\""), std::string::npos) << made;
  }
}

// Feeds the FIFO `path` with `head` and then `unit` again and again, `size` bytes in all, until
// they are written or its reader goes.
void FeedFifo(const std::string& path, const std::string& head, const std::string& unit,
              std::size_t size) {
  int fd = -1;
  for (int attempt = 0; attempt < 10000 && fd < 0; ++attempt) {
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO) ::usleep(1000);
  }
  if (fd < 0) return;
  ::fcntl(fd, F_SETFL, 0);
  std::string block;
  while (block.size() < 256 * 1024) block += unit;
  std::size_t done = 0;
  const auto write = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
      done += static_cast<std::size_t>(n);
    }
    return true;
  };
  if (write(head)) {
    while (done < size && write(std::string_view(block).substr(0, size - done))) {
    }
  }
  ::close(fd);
}

// An input that does not end (a device, a pipe), read by a command that holds its inputs whole,
// takes no more memory than the longest line it holds (64 MiB): a line that grows beyond is
// refused as soon as it is that long, wherever it stands. Fed 200 MB through a FIFO.
TEST(ToolMemory, EndlessInputsAreRefusedAtTheLongestLine) {
  if (kAddressSanitizer) GTEST_SKIP() << kSkipUnderAsan;
  TempDir dir;
  const StartUp start_up = MeasureStartUp(dir.path());
  WriteFile(dir / "SMALL.TXT", "LANGID: \"ENG\"\r\nPROGNAME: \"LONG\"\r\n1: \"One\"\r\n");
  const std::string zero(1, '\0');
  const std::string kLine =
      "a line longer than 64 MiB, which no line of a language source or PO file means: it is not "
      "read on\n";
  struct Row {
    std::vector<std::string> args;
    std::string head, unit;
    std::string err;
  };
  const Row rows[] = {
      {{"init", "--reference", "IN", "--langid", "deu"}, "", zero, "IN:1:1: error: " + kLine},
      {{"init", "--reference", "IN", "--langid", "deu"},
       "LANGID: \"ENG\"\r\n; ",
       "a comment",
       "IN:2:1: error: " + kLine},
      {{"update", "--dry-run", "--reference", "SMALL.TXT", "IN"},
       "",
       zero,
       "IN:1:1: error: " + kLine},
      {{"po", "import", "IN"}, "", zero, "IN:1:1: error: a NUL byte\n"},
      {{"po", "import", "IN"},
       kPoHeader + std::string("msgctxt \"1:\"\nmsgid \""),
       "x",
       "IN:8:67108865: error: a line longer than 64 MiB\n"},
      {{"init", "--reference", "SMALL.TXT", "--langid", "deu", "--memory", "IN"},
       "# ",
       "a comment",
       "IN:1:67108865: error: a line longer than 64 MiB\n"},
  };
  const auto ignored = std::signal(SIGPIPE, SIG_IGN);  // the reader goes before the writer ends
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    ASSERT_EQ(::mkfifo((dir / "IN").c_str(), 0600), 0);
    std::thread writer([&] { FeedFifo(dir / "IN", row.head, row.unit, 200 * kMiB); });
    const long bound = start_up.space + 16 * kMiB + 2 * 64 * kMiB;
    const RunResult run = RunMivotaWith(dir.path(), row.args, bound);
    writer.join();
    ::unlink((dir / "IN").c_str());
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, row.err);
    EXPECT_LE(run.max_rss_kb, start_up.resident_kb + (16 * kMiB + 2 * 64 * kMiB) / 1024);
    std::cout << "[ MEMORY   ] " << testing::PrintToString(row.args) << " fed " << row.unit.size()
              << "-byte units: peak resident " << run.max_rss_kb << " KiB\n";
  }
  std::signal(SIGPIPE, ignored);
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
