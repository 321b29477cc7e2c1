// The framing of the language server's messages: headers, bodies read in pieces of any size, and
// every way a stream of messages can be wrong.
#include "tools/lsp/framing.h"

#include "fuzz/lsp_framing_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mivota::lsp {
namespace {

// Hands out its bytes `piece` at a time, as a pipe may.
class PieceSource final : public ByteSource {
 public:
  // A piece of 0 would make each read return 0, the same answer as at the end of the bytes, so
  // callers pass at least 1.
  PieceSource(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    // at_ never passes the size, so the subtraction cannot wrap. Once everything is handed out n
    // is 0, which stands for the end of the stream; a failed read (no value) never comes from
    // here.
    const std::size_t n = std::min({size, piece_, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }
  std::size_t at() const { return at_; }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

// The length counts bytes, not characters: "{}" becomes "Content-Length: 2", a blank line and the
// two bytes.
std::string Frame(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

using Kind = ReadMessage::Kind;

// The last element is the read that ended the loop, so a stream of n whole messages gives n + 1
// elements. A body of bad JSON does not end it, because its length still tells where the next
// header begins.
std::vector<ReadMessage> ReadAll(const std::string& bytes, std::size_t piece,
                                 std::uint64_t limit = kMessageLimit) {
  PieceSource source(bytes, piece);
  MessageReader reader(source, limit);
  std::vector<ReadMessage> read;
  for (;;) {
    read.push_back(reader.Next());
    const Kind kind = read.back().kind;
    if (kind != Kind::kMessage && kind != Kind::kBadJson) break;
  }
  return read;
}

TEST(MessageReader, ReadsMessagesWhateverPiecesTheyComeIn) {
  // The third message has a second header line ahead of its length, so Content-Length need not
  // come first.
  const std::string stream = Frame(R"({"a":1})") + Frame(R"({"b":"\u00e9x"})") +
                             "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n" +
                             Frame("[1, 2]");
  // Pieces of 1 split every CR LF and every header name; the whole stream as one piece can bring
  // several messages in one read, and the reader must keep the rest for the next call.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, stream.size()}) {
    SCOPED_TRACE(piece);
    const std::vector<ReadMessage> read = ReadAll(stream, piece);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0].value, Json::parse(R"({"a":1})"));
    EXPECT_EQ(read[1].value["b"], "\xC3\xA9x");
    EXPECT_EQ(read[2].value, Json::array({1, 2}));
    EXPECT_EQ(read[3].kind, Kind::kEnd);
  }
}

TEST(MessageReader, TellsWhatIsWrongWithAStream) {
  struct Case {
    const char* what;
    std::string bytes;
    Kind kind;  // of the first read that is no message
    bool bad_json_first = false;
  };
  // The x's alone fill the limit, so the name in front takes the line over it.
  const std::string long_line = "X-Note: " + std::string(kHeaderLineLimit, 'x') + "\r\n";
  std::string many_lines;
  // These lines use up the whole allowance, and the Content-Length line that Frame adds is the one
  // too many.
  for (std::size_t i = 0; i < kHeaderLinesLimit; ++i) many_lines += "X-Note: x\r\n";
  // The end is kEnd only before a header's first byte; later it is kCut. With LF alone the header
  // never finishes, so that stream is cut too. 268435457 is 2^28 + 1, and the last length does not
  // fit in 64 bits, yet must come out as too long and not wrap to a small number.
  const Case cases[] = {
      {"nothing at all", "", Kind::kEnd},
      {"the end within a header", "Content-Len", Kind::kCut},
      {"the end within the body", "Content-Length: 10\r\n\r\n{\"a\"", Kind::kCut},
      {"the end after the header", "Content-Length: 2\r\n\r\n", Kind::kCut},
      {"no Content-Length", "Content-Type: x\r\n\r\n{}", Kind::kBadHeader},
      {"a line that is no header", "Content-Length 2\r\n\r\n{}", Kind::kBadHeader},
      {"a length that is no number", "Content-Length: -2\r\n\r\n{}", Kind::kBadHeader},
      {"a length in hexadecimal", "Content-Length: 0x2\r\n\r\n{}", Kind::kBadHeader},
      {"two lengths that disagree", "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
       Kind::kBadHeader},
      {"header lines ended by LF alone", "Content-Length: 2\n\n{}", Kind::kCut},
      {"a header line too long", long_line + Frame("{}"), Kind::kBadHeader},
      {"too many header lines", many_lines + Frame("{}"), Kind::kBadHeader},
      {"a length beyond the limit", "Content-Length: 268435457\r\n\r\n", Kind::kTooLong},
      {"a length beyond any number", "Content-Length: 99999999999999999999999\r\n\r\n{}",
       Kind::kTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ReadMessage> read = ReadAll(c.bytes, 3);
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back().kind, c.kind);
    // The fault has to come from the very first read, with no message before it.
    EXPECT_EQ(read.size(), 1u);
  }
}

TEST(MessageReader, AMessageTooLongIsNotRead) {
  const std::string stream = "Content-Length: 1000\r\n\r\n" + std::string(1000, ' ');
  PieceSource source(stream, 64);
  // The limit is one byte below the length the header declares.
  MessageReader reader(source, 999);
  const ReadMessage read = reader.Next();
  EXPECT_EQ(read.kind, Kind::kTooLong);
  EXPECT_EQ(read.length, 1000u);
  EXPECT_NE(read.text.find("1000 bytes is longer than the limit of 999 bytes"), std::string::npos);
  // The header takes 24 bytes, so the first piece of 64 holds it whole. Pieces come in steps of
  // 64, so less than 128 means that there was no second read.
  EXPECT_LT(source.at(), 128u) << "no more than the header's block was read";
}

TEST(MessageReader, ABodyThatIsNoJsonIsPassedOverToTheNextMessage) {
  // Each body is framed with its true length, so only the JSON is at fault. The empty one has a
  // length of 0 and is bad JSON, not the end of the stream.
  const std::string bodies[] = {
      "{",    "{\"a\":1} x", "nul", "\"\\ud800\"", "{\"a\":1,}",
      "\xFF", "[1] [2]",     "",    "{'a'}",       "\"\t\"",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    const std::vector<ReadMessage> read = ReadAll(Frame(body) + Frame("{}"), 5);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].kind, Kind::kBadJson);
    EXPECT_FALSE(read[0].text.empty());
    EXPECT_EQ(read[1].kind, Kind::kMessage);
    EXPECT_EQ(read[2].kind, Kind::kEnd);
  }
}

TEST(MessageReader, HoldsABodyToItsLimitsOfValuesAndNesting) {
  // The innermost array is empty, so the nesting is exactly kDepthLimit, which is still allowed;
  // the pair of brackets added below goes one beyond.
  std::string deep = std::string(kDepthLimit, '[') + std::string(kDepthLimit, ']');
  EXPECT_EQ(ParseBody(deep).kind, Kind::kMessage);
  deep = "[" + deep + "]";
  EXPECT_EQ(ParseBody(deep).kind, Kind::kBadJson);
  // The text is checked as well, since a syntax error would give the same kind.
  EXPECT_NE(ParseBody(deep).text.find("deeper"), std::string::npos);

  std::string many = "[0";
  // The array counts as a value itself, so "[0" already holds two and the loop starts at 2. With a
  // limit of 5 it would add three zeros: four zeros and the array make 5, and one more ",0" is
  // refused.
  for (std::uint64_t i = 2; i < kValueLimit; ++i) many += ",0";
  EXPECT_EQ(ParseBody(many + "]").kind, Kind::kMessage);
  EXPECT_EQ(ParseBody(many + ",0]").kind, Kind::kBadJson);
  EXPECT_NE(ParseBody(many + ",0]").text.find("JSON values"), std::string::npos);
}

TEST(ParseBody, ReadsWhatTheLibraryReadsWithTheSameValues) {
  // Valid and faulty bodies stand together unmarked, because the library's own result is the
  // measure. Among them are the edges of 64-bit integers (2^64 - 1 and 2^64, -2^63 and one below),
  // halves of surrogate pairs, and overlong or out-of-range UTF-8. The body with a zero byte gives
  // its length, 5, as a plain literal would end at that byte.
  const std::string bodies[] = {
      "{}",
      " [ ] ",
      "0",
      "-0",
      "12",
      "-12",
      "1.5",
      "-1.5e3",
      "1E+2",
      "2e-1",
      "01",
      "1.",
      ".5",
      "-",
      "+1",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "1e400",
      "-1e400",
      "1e-400",
      "\xEF\xBB{}",
      "true",
      "false",
      "null",
      "tru",
      "nul",
      "[1,]",
      "[,1]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{1:2}",
      "{\"a\":1,\"a\":2}",
      "\"\\u00e9\\uD83D\\uDE00\"",
      "\"\\ud83d\"",
      "\"\\ude00\"",
      "\"\\ud83dx\"",
      "\"\\u12\"",
      "\"\\x\"",
      "\"\\/\\b\\f\\n\\r\\t\"",
      "\"\t\"",
      "\"\x7F\"",
      "\"\xC3\xA9\"",
      "\"\xC3\"",
      "\"\xC0\x80\"",
      "\"\xED\xA0\x80\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xF0\x9F\x98\x80\"",
      "\"\xFF\"",
      "\"\x80\"",
      "\"abc",
      "",
      "  ",
      "[1] x",
      "{\"a\":[true,{\"b\":null}]}",
      std::string("\"a\0b\"", 5),
      "[1, 2, 3]\n",
      "\xEF\xBB\xBF{}",
      "[-]",
      "[1e]",
      "[1e+]",
      "[0x1]",
      "[Infinity]",
      "[NaN]",
  };
  for (const std::string& body : bodies) {
    // Printed with escapes, so that control bytes and broken UTF-8 can be read in a failure's
    // trace.
    SCOPED_TRACE(testing::PrintToString(body));
    EXPECT_EQ(fuzz::CheckBodyAsTheLibraryParsesIt(body), "");
  }
  // A string of several pieces of the reader's comes whole.
  const std::string long_text(3 * 1024 * 1024 + 17, 'x');
  const ReadMessage read = ParseBody("[\"" + long_text + "\"]");
  ASSERT_EQ(read.kind, Kind::kMessage);
  EXPECT_EQ(read.value[0], long_text);
}

TEST(Framed, WritesTheLengthOfTheBodyInBytes) {
  // OrderedJson keeps the members in the order given, which the comparison byte for byte below
  // depends on. The body has 49 characters but 50 bytes, as the accented letter takes two.
  const OrderedJson message = {
      {"jsonrpc", "2.0"}, {"method", "x"}, {"params", {{"t", "\xC3\xA9"}}}};
  const std::string framed = Framed(message);
  EXPECT_EQ(framed,
            "Content-Length: "
            "50\r\n\r\n{\"jsonrpc\":\"2.0\",\"method\":\"x\",\"params\":{\"t\":\"\xC3\xA9\"}}");
  const std::vector<ReadMessage> read = ReadAll(framed, 1);
  ASSERT_EQ(read.size(), 2u);
  // Parsed again from its dump, so that both sides are of type Json, where the order of members
  // does not matter.
  EXPECT_EQ(read[0].value, Json::parse(message.dump()));
}

}  // namespace
}  // namespace mivota::lsp
