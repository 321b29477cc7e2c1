// The memory of the companion command on hostile inputs: whatever the size of the input and the
// number of its findings, `check` and `convert` need no more than their own start-up, 16 MiB and
// twice the longest line, as a peak of resident memory and as a limit of the address space.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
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

RunResult RunMivotaWith(const std::string& dir, const std::vector<std::string>& args,
                        std::optional<long> address_space) {
  RunOptions options = ProgramIn(dir, args, MIVOTA_PATH);
  options.stdout_path = "/dev/null";
  options.address_space_limit = address_space;
  return test::Run(options);
}

TEST(ToolMemory, CheckAndConvertStayWithinTheLongestLine) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "SKIPPED UNDER ADDRESSSANITIZER: its shadow memory needs terabytes of address "
                    "space, and its own allocations are no measure of the command's";
  }
  TempDir dir;
  // The least address space in which `mivota --version` runs, and its peak of resident memory.
  long low = kPage, high = 256 * kMiB;
  ASSERT_EQ(RunMivotaWith(dir.path(), {"--version"}, high).status, 0);
  while (high - low > kPage) {
    const long middle = (low + high) / 2 / kPage * kPage;
    (RunMivotaWith(dir.path(), {"--version"}, middle).status == 0 ? high : low) = middle;
  }
  const long start_up_space = high;
  const long start_up_kb = RunMivotaWith(dir.path(), {"--version"}, std::nullopt).max_rss_kb;
  std::cout << "[ MEMORY   ] mivota --version: address space " << start_up_space / 1024
            << " KiB, peak resident " << start_up_kb << " KiB\n";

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

}  // namespace
}  // namespace mivota::test
