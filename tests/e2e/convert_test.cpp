// mivota convert end to end: code page 437 with CR LF and UTF-8 with LF, both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run.h"
#include "textutil/cp437.h"

namespace mivota::test {
namespace {

RunResult RunConvert(const std::string& cwd, std::vector<std::string> args,
                     const std::string& stdin_bytes = "") {
  args.insert(args.begin(), "convert");
  return RunMivota(cwd, args, stdin_bytes);
}

// Every byte but CR and LF, then CR LF, then a last line without its line end.
std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r' && b != '\n') bytes += static_cast<char>(b);
  }
  return bytes + "\r\nlast";
}

TEST(Convert, EveryByteToUtf8AndBack) {
  TempDir dir;
  WriteFile(dir / "S.TXT", AllBytes());
  std::string utf8;
  for (const char c : AllBytes()) {
    if (c == '\r') continue;
    AppendUtf8(utf8, Cp437ToUnicode(static_cast<unsigned char>(c)));
  }

  const RunResult to_utf8 = RunConvert(dir.path(), {"--to-utf8", "S.TXT"});
  EXPECT_BYTES(to_utf8.out, utf8);
  EXPECT_EQ(to_utf8.err, "");
  EXPECT_EQ(to_utf8.status, 0);

  const RunResult back = RunConvert(dir.path(), {"--to-cp437", "-"}, to_utf8.out);
  EXPECT_BYTES(back.out, AllBytes());
  EXPECT_EQ(back.status, 0);
}

TEST(Convert, LineEnds) {
  struct Case {
    std::string direction, in, out;
  };
  const Case cases[] = {
      {"--to-cp437", "a\nb\r\nc\rd\n\ne", "a\r\nb\r\nc\r\nd\r\n\r\ne"},
      {"--to-cp437", "\xEF\xBB\xBFx\n", "x\r\n"},                      // the mark is dropped
      {"--to-cp437", "\xC3\xA4\xE2\x96\xA0\xC2\xA0", "\x84\xFE\xFF"},  // a, black square, nbsp
      {"--to-utf8", "a\r\nb\rc\nd", "a\nb\nc\nd"},
      {"--to-utf8", "\x84\xFE\x1A\t", "\xC3\xA4\xE2\x96\xA0\x1A\t"},
      {"--to-cp437", "", ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    WriteFile(dir / "IN", c.in);
    const RunResult run = RunConvert(dir.path(), {c.direction, "IN", "-o", "OUT"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_BYTES(ReadFile(dir / "OUT").value_or("(none)"), c.out);
  }
}

TEST(Convert, RefusesWhatCodePage437CannotHoldAndWritesNothing) {
  TempDir dir;
  WriteFile(dir / "IN", "ok\n\xE2\x82\xAC 5\nx\xFFy \xE2\x98\xBA\n\xC3");
  WriteFile(dir / "OUT", "old");
  const RunResult run = RunConvert(dir.path(), {"--to-cp437", "IN", "-o", "OUT"});
  EXPECT_BYTES(run.err,
               "IN:2:1: error: '\xE2\x82\xAC' (U+20AC) has no code page 437 byte\n"
               "IN:3:2: error: invalid UTF-8: the byte 0xFF\n"
               "IN:3:5: error: '\xE2\x98\xBA' (U+263A) has no code page 437 byte\n"
               "IN:4:1: error: invalid UTF-8: the byte 0xC3\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadFile(dir / "OUT"), "old");
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"IN", "OUT"}));

  const RunResult to_stdout = RunConvert(dir.path(), {"--to-cp437", "IN"});
  EXPECT_EQ(to_stdout.out, "");
  EXPECT_EQ(to_stdout.status, 1);
}

// The input is converted a block at a time: a UTF-8 sequence, a CR LF and a CR that the edge of a
// block cuts come out as they would from one piece, read from a file and from a pipe.
TEST(Convert, ASequenceOrALineEndCutByABlockEdge) {
  constexpr std::size_t kBlock = 64 * 1024;
  struct Piece {
    std::string utf8;   // ends one byte after the edge of a block
    std::string cp437;  // what it becomes
  };
  const Piece pieces[] = {
      {"\xC3\xA4", "\x84"},      // a two-byte sequence cut after its first byte
      {"\xE2\x96\x91", "\xB0"},  // a three-byte one cut after its second
      {"\xE2\x96\x92", "\xB1"},  // ... after its first
      {"\r\n", "\r\n"},          // a CR LF cut between its two bytes
      {"\r", "\r\n"},            // a lone CR as the last byte of a block
  };
  std::string utf8, cp437;
  for (const Piece& piece : pieces) {
    const std::size_t edge = (utf8.size() / kBlock + 1) * kBlock;
    const std::size_t fill = edge - utf8.size() - piece.utf8.size() + 1;
    utf8 += std::string(fill, 'a') + piece.utf8;
    cp437 += std::string(fill, 'a') + piece.cp437;
  }
  utf8 += "z";
  cp437 += "z";
  TempDir dir;
  WriteFile(dir / "IN", utf8);
  const RunResult from_file = RunConvert(dir.path(), {"--to-cp437", "IN"});
  EXPECT_BYTES(from_file.out, cp437);
  EXPECT_EQ(from_file.status, 0);
  const RunResult from_pipe = RunConvert(dir.path(), {"--to-cp437", "-"}, utf8);
  EXPECT_BYTES(from_pipe.out, cp437);

  // Back to UTF-8, with CR LF cut by the edges as well.
  std::string back = cp437;
  for (std::size_t at = 0; (at = back.find("\r\n", at)) != std::string::npos;) back.erase(at, 1);
  std::string expected;
  for (const char c : back) AppendUtf8(expected, Cp437ToUnicode(static_cast<unsigned char>(c)));
  WriteFile(dir / "CP437", cp437);
  const RunResult to_utf8 = RunConvert(dir.path(), {"--to-utf8", "CP437", "-o", "OUT"});
  EXPECT_EQ(to_utf8.status, 0);
  EXPECT_BYTES(ReadFile(dir / "OUT").value_or(""), expected);
  EXPECT_BYTES(RunConvert(dir.path(), {"--to-utf8", "-"}, cp437).out, expected);
}

// At most 1,000 errors of an input are shown; the rest are counted.
TEST(Convert, ShowsAThousandErrorsAndCountsTheRest) {
  TempDir dir;
  std::string in;
  for (int i = 0; i < 1500; ++i) in += "\xFF\n";
  WriteFile(dir / "IN", in);
  std::string expected;
  for (int line = 1; line <= 1000; ++line) {
    expected += "IN:" + std::to_string(line) + ":1: error: invalid UTF-8: the byte 0xFF\n";
  }
  expected += "IN: error: 500 more errors not shown\n";
  const RunResult run = RunConvert(dir.path(), {"--to-cp437", "IN", "-o", "OUT"});
  EXPECT_BYTES(run.err, expected);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"IN"});
}

TEST(Convert, ReplacesTheOutputInPlace) {
  TempDir dir;
  WriteFile(dir / "S.TXT", "1: \"\xC3\xA4\"\n");
  const RunResult run = RunConvert(dir.path(), {"--to-cp437", "S.TXT", "-o", "S.TXT"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir / "S.TXT"), "1: \"\x84\"\r\n");
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"S.TXT"}));
}

}  // namespace
}  // namespace mivota::test
