/*
 * Checks how LineScanner cuts a byte source into lines of at most 255 bytes, and how ReadSource
 * orders its failures when the source breaks off. ChunkedSource supplies the bytes in pieces of a
 * chosen size and can fail at a chosen position, which puts block edges and errors between any two
 * bytes. ScanAll drives a scanner to its end and gathers lines, endings and the final result for
 * comparison. The state of a scanner describes the line that Next gave last, so line numbers,
 * endings and lengths are read before the next call.
 */
#include "source/line_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "langdata/record.h"
#include "source/reader.h"

namespace mivota {
namespace {

using namespace std::string_literals;

// Delivers its bytes at most `chunk` bytes per Read, so that every block boundary of the scanner
// falls at a chosen place; after `fail_at` bytes, every Read fails.
class ChunkedSource final : public ByteSource {
 public:
  // Only a view of the bytes is kept, so they must outlive the source. A chunk of 0 would make
  // Read return 0 at once, which reads as the end of the source.
  ChunkedSource(std::string_view bytes, std::size_t chunk,
                std::size_t fail_at = std::string_view::npos)
      : bytes_(bytes), chunk_(chunk), fail_at_(fail_at) {}

  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    // Tested before anything is copied, so a fail_at of 0 fails the first Read. Once reached, the
    // position no longer moves and later calls fail too.
    if (delivered_ >= fail_at_) return std::nullopt;
    std::size_t n = std::min({size, chunk_, bytes_.size() - delivered_});
    // Stops a large chunk from running past the failure point: with fail_at 4 and 3 bytes
    // delivered, just one more is handed out. The check above keeps the subtraction from wrapping.
    if (fail_at_ != std::string_view::npos) n = std::min(n, fail_at_ - delivered_);
    std::memcpy(buffer, bytes_.data() + delivered_, n);
    delivered_ += n;
    return n;
  }

 private:
  std::string_view bytes_;
  std::size_t chunk_;
  std::size_t fail_at_;
  std::size_t delivered_ = 0;
};

// Every line of `source` and, per line, what ended it: "r" CR, "n" CR LF, "z" 0x1A, "e" the end.
struct Scanned {
  std::vector<std::string> lines;
  std::string endings;
  // Either kEnd or kReadError after ScanAll, as its loop goes on while lines come.
  LineScanner::Result last;
};

Scanned ScanAll(ByteSource& source) {
  LineScanner scanner(source);
  Scanned scanned;
  Str255 line;
  for (;;) {
    scanned.last = scanner.Next(line);
    if (scanned.last != LineScanner::Result::kLine) break;
    // Copied, because the next call of Next overwrites the buffer.
    scanned.lines.emplace_back(line.view());
    // Holds up to 65535 lines; after that line_no wraps to 0.
    EXPECT_EQ(scanner.line_no(), scanned.lines.size());
    switch (scanner.ending()) {
      case LineScanner::Ending::kCr:
        scanned.endings += 'r';
        break;
      case LineScanner::Ending::kCrLf:
        scanned.endings += 'n';
        break;
      case LineScanner::Ending::kEofMark:
        scanned.endings += 'z';
        break;
      case LineScanner::Ending::kEndOfSource:
        scanned.endings += 'e';
        break;
    }
  }
  return scanned;
}

TEST(LineScanner, CutsLinesAtEveryBlockBoundary) {
  const std::string x300(300, 'x');
  const std::string x255(255, 'x');
  struct Case {
    // Some literals are split after "\x1A" because a hex escape takes all hex digits that follow:
    // "\x1Ab" would be one escape, not the mark and a "b".
    std::string source;
    std::vector<std::string> lines;
    // One letter per line. A mark or source end at the start of a line adds neither line nor
    // letter, so "a\r\n\x1A\r\nb" gives just "n".
    std::string endings;
  } cases[] = {
      {"", {}, ""},
      {"a", {"a"}, "e"},
      {"a\r\nb\r\n", {"a", "b"}, "nn"},
      {"a\rb\r", {"a", "b"}, "rr"},
      {"a\r\r\nb", {"a", "", "b"}, "rne"},
      {"\r\n\r\n", {"", ""}, "nn"},
      {"a\n\rb", {"a\n", "b"}, "re"},
      {"a\nb\n", {"a\nb\n"}, "e"},
      {"\n", {"\n"}, "e"},
      {"a\r\n\n", {"a", "\n"}, "ne"},
      {"a\r\n\nb\r\n", {"a", "\nb"}, "nn"},
      {"a\x1A"
       "b\r\nc",
       {"a"},
       "z"},
      {"\x1A"
       "a",
       {},
       ""},
      {"a\r\n\x1A\r\nb", {"a"}, "n"},
      {"a\r\x1A\nb", {"a"}, "r"},
      {"\0a\0\r\n"s, {"\0a\0"s}, "n"},
      {x300 + "\r\nb", {x255, "b"}, "ne"},
      {x255 + "\r\nb", {x255, "b"}, "ne"},
      {x255 + "y\r\nb", {x255, "b"}, "ne"},
      {x255 + "\n\r\nb", {x255, "b"}, "ne"},
      {x255 + "\x1A", {x255}, "z"},
      {x300 + "\x1A\r\nb", {x255}, "z"},
      {x300 + "\r" + x300, {x255, x255}, "re"},
  };
  for (const Case& c : cases) {
    // A chunk of 1 puts an edge between every CR and its LF, 256 is one byte more than a line can
    // hold, and npos delivers all that the scanner asks for.
    for (const std::size_t chunk :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{256}, std::string::npos}) {
      SCOPED_TRACE("source of " + std::to_string(c.source.size()) + " bytes, " +
                   std::to_string(c.lines.size()) + " lines, chunk " + std::to_string(chunk));
      ChunkedSource source(c.source, chunk);
      const Scanned scanned = ScanAll(source);
      EXPECT_EQ(scanned.last, LineScanner::Result::kEnd);
      EXPECT_EQ(scanned.lines, c.lines);
      EXPECT_EQ(scanned.endings, c.endings);
    }
  }
}

TEST(LineScanner, MemorySourceReadsLikeAFile) {
  MemorySource source(
      "a\r\nb\rc\x1A"
      "d");
  const Scanned scanned = ScanAll(source);
  EXPECT_EQ(scanned.last, LineScanner::Result::kEnd);
  EXPECT_EQ(scanned.lines, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(LineScanner, CountsPhysicalLengthOfALongLine) {
  const std::string source = std::string(100000, 'y') + "\r\nz";
  // At 4096 bytes a read, the first line needs at least 25 reads, so its length must add up across
  // them. The 255 kept bytes do not limit the count, and CR LF is not part of it.
  ChunkedSource chunked(source, 4096);
  LineScanner scanner(chunked);
  Str255 line;
  ASSERT_EQ(scanner.Next(line), LineScanner::Result::kLine);
  EXPECT_EQ(line.view(), std::string(255, 'y'));
  EXPECT_EQ(scanner.physical_length(), 100000u);
  ASSERT_EQ(scanner.Next(line), LineScanner::Result::kLine);
  EXPECT_EQ(line.view(), "z");
  EXPECT_EQ(scanner.physical_length(), 1u);
}

TEST(LineScanner, EndIsForGood) {
  ChunkedSource source(
      "a\x1A"
      "b\r\n",
      1);
  LineScanner scanner(source);
  Str255 line;
  ASSERT_EQ(scanner.Next(line), LineScanner::Result::kLine);
  // The bytes "b\r\n" after the mark are still in the source, yet no later call may turn them into
  // a line.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(scanner.Next(line), LineScanner::Result::kEnd);
}

TEST(LineScanner, LineNumberWrapsAfter65535) {
  // Each CR ends an empty line, which makes 65537 lines.
  const std::string source(65537, '\r');
  MemorySource memory(source);
  LineScanner scanner(memory);
  Str255 line;
  for (int i = 1; i <= 65535; ++i) ASSERT_EQ(scanner.Next(line), LineScanner::Result::kLine);
  EXPECT_EQ(scanner.line_no(), 65535);
  ASSERT_EQ(scanner.Next(line), LineScanner::Result::kLine);
  EXPECT_EQ(scanner.line_no(), 0);
  EXPECT_EQ(scanner.physical_line(), 65536u);
  ASSERT_EQ(scanner.Next(line), LineScanner::Result::kLine);
  EXPECT_EQ(scanner.line_no(), 1);
  EXPECT_EQ(scanner.Next(line), LineScanner::Result::kEnd);
}

// A read that fails ends the scan with kReadError, for good; lines complete before it come first.
TEST(LineScanner, ReadErrorEndsTheScan) {
  struct Case {
    std::string source;
    // Counts the bytes delivered before the failure: with "a\r\nb" and 2, the scanner gets "a\r"
    // and fails while looking for the LF, but must still give "a" first.
    std::size_t fail_at;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\n", 0, {}},
      {"a\r\nb\r\n", 3, {"a"}},
      {"a\r\nbc\r\n", 4, {"a"}},                  // in the middle of a line: the part is no line
      {"a\r\nb", 2, {"a"}},                       // between CR and LF: the line is complete
      {std::string(300, 'x') + "\r\n", 280, {}},  // in the skipped rest of a long line
  };
  for (const Case& c : cases) {
    for (const std::size_t chunk : {std::size_t{1}, std::string::npos}) {
      SCOPED_TRACE("fail at " + std::to_string(c.fail_at) + ", chunk " + std::to_string(chunk));
      ChunkedSource source(c.source, chunk, c.fail_at);
      LineScanner scanner(source);
      Str255 line;
      std::vector<std::string> lines;
      LineScanner::Result result;
      while ((result = scanner.Next(line)) == LineScanner::Result::kLine) {
        lines.emplace_back(line.view());
      }
      EXPECT_EQ(result, LineScanner::Result::kReadError);
      EXPECT_EQ(lines, c.lines);
      EXPECT_EQ(scanner.Next(line), LineScanner::Result::kReadError);
    }
  }
}

TEST(ReadSource, ReadErrorAfterTheLinesBeforeIt) {
  struct Case {
    const char* what;
    std::string source;
    // The first three positions equal the length of their source, so every byte arrives and the
    // failure takes the place of the normal end. A line complete by then is handled before the
    // error is reported, so its own fault wins.
    std::size_t fail_at;
    Message message;
  } cases[] = {
      {"good lines, then the error", "LANGID: \"l\"\r\n;c\r\n", 17, Message::kErrorReading},
      {"a bad line stops the run first", "LANGID: \"l\"\r\nbad\r\n", 18, Message::kMissingQuote},
      {"a bad line ended by its CR is complete", "bad\r", 4, Message::kMissingQuote},
      {"error in the first read", "LANGID: \"l\"\r\n", 0, Message::kErrorReading},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChunkedSource source(c.source, 1, c.fail_at);
    LanguageRecord record;
    const auto failure = ReadSource(source, record);
    // Stops the test here if there is no failure, since the next line dereferences it.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, c.message);
  }
}

}  // namespace
}  // namespace mivota
