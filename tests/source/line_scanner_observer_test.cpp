// The line scanner's report to an observer: lone LF bytes per line and the bytes after an
// end-of-file mark, for what a checking tool must see although the lines do not show it.
#include "source/line_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivota {
namespace {

struct Seen : LineObserver {
  void OnLine(std::uint64_t lone_lfs, std::uint64_t first_lone_lf) override {
    lines.push_back(std::to_string(lone_lfs) + "@" + std::to_string(first_lone_lf));
  }
  void OnEofMark(std::uint64_t bytes_after) override {
    lines.push_back("eof+" + std::to_string(bytes_after));
  }
  std::vector<std::string> lines;
};

struct Case {
  std::string name;
  std::string source;
  std::vector<std::string> expected;  // per line "count@first", then "eof+N" at a mark
};

std::vector<Case> Cases() {
  const std::string long_line = std::string(300, 'x') + "\n" + std::string(10, 'y');
  // A CR at the very end of the scanner's 64 KiB block, its LF at the start of the next one.
  const std::string block_edge = std::string(65535, 'a') + "\r\nb";
  return {
      {"crlf lines have none", "a\r\nb\r\n", {"0@0", "0@0"}},
      {"lf lines are one line", "a\nb\nc", {"2@2"}},
      {"lone lf in a cr line", "ab\ncd\r\nx\n\r\n", {"1@3", "1@2"}},
      {"lf right after a cr is its line end", "a\r\n\nb", {"0@0", "1@1"}},
      {"lf in the skipped part beyond 255 bytes", long_line + "\r\n", {"1@301"}},
      {"cr lf across a block edge", block_edge, {"0@0", "0@0"}},
      {"eof mark at a line start",
       "a\r\n\x1A"
       "rest",
       {"0@0", "eof+4"}},
      {"eof mark inside a line", "ab\x1A\r\n", {"0@0", "eof+2"}},
      {"eof mark last", "a\n\x1A", {"1@2", "eof+0"}},
  };
}

TEST(LineScannerObserver, ReportsLoneLfsAndBytesAfterTheMark) {
  for (const Case& c : Cases()) {
    MemorySource source(c.source);
    Seen seen;
    LineScanner scanner(source, &seen);
    Str255 line;
    while (scanner.Next(line) == LineScanner::Result::kLine) {
    }
    EXPECT_EQ(seen.lines, c.expected) << c.name;
  }
}

TEST(LineScannerObserver, LinesAreTheSameWithAndWithoutIt) {
  for (const Case& c : Cases()) {
    MemorySource plain_source(c.source), observed_source(c.source);
    Seen seen;
    LineScanner plain(plain_source), observed(observed_source, &seen);
    Str255 a, b;
    for (;;) {
      const auto result = plain.Next(a);
      ASSERT_EQ(observed.Next(b), result) << c.name;
      if (result != LineScanner::Result::kLine) break;
      EXPECT_EQ(a.view(), b.view()) << c.name;
      EXPECT_EQ(plain.physical_line(), observed.physical_line()) << c.name;
    }
  }
}

}  // namespace
}  // namespace mivota
