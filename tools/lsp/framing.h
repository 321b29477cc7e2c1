// The framing of the language server's messages on a byte stream: header lines "Name: value",
// each ended by CR LF, an empty line, and then a body of exactly Content-Length bytes of JSON in
// UTF-8.
//
// The body is parsed as it is read, into nlohmann::json values, by a reader of its own rather than
// the library's parser: that one keeps two growing copies of a string while it reads it (the raw
// token and its decoded text), so that a document of 100 MB would take three times its size. This
// one holds a message never twice and a string, while it is read, in pieces of 1 MiB that are
// joined once at its end: a text of N bytes costs at most 2N while it comes, N once it has. The
// body is also held to a limit of JSON values and of nesting, so that its parsed form stays within
// a fixed size beside the strings it carries. It accepts exactly the JSON texts that
// nlohmann::json::parse accepts and gives the same values (a test and the fuzz target hold them
// equal), and refuses what is beyond the limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "source/byte_source.h"

namespace mivota::lsp {

// A message as it is read; objects keep their members by name.
using Json = nlohmann::json;
// A message as it is written; objects keep their members in the order they were put in.
using OrderedJson = nlohmann::ordered_json;

// The longest body a message may have: a longer one ends the server.
inline constexpr std::uint64_t kMessageLimit = std::uint64_t{256} << 20;
// The most JSON values, and the deepest nesting, that one body may hold: the parsed form of a body
// takes about a hundred bytes a value besides its strings.
inline constexpr std::uint64_t kValueLimit = 131072;
inline constexpr std::size_t kDepthLimit = 64;
// The longest header line, and the most header lines of one message.
inline constexpr std::size_t kHeaderLineLimit = 1024;
inline constexpr std::size_t kHeaderLinesLimit = 32;

// What one read of a message gave.
struct ReadMessage {
  enum class Kind {
    kMessage,     // `value` holds the message
    kBadJson,     // the body was read, but it is no JSON text or holds too much (`text`)
    kEnd,         // the input ended before a message began
    kCut,         // the input ended within a message
    kBadHeader,   // the header is not one of a message (`text`): nothing after it can be read
    kTooLong,     // the body is longer than the limit (`length`): it is not read
    kReadFailed,  // the input could not be read
  };
  Kind kind = Kind::kEnd;
  Json value;
  std::string text;
  std::uint64_t length = 0;  // Content-Length
};

// Reads messages one after the other from `input`, in blocks.
class MessageReader {
 public:
  explicit MessageReader(ByteSource& input, std::uint64_t limit = kMessageLimit);

  ReadMessage Next();

 private:
  friend class BodyParser;
  friend ReadMessage ParseBody(std::string_view body);
  // The next byte of the body being read without taking it, or -1 at its end (or at the end of
  // the input); and the same, taken.
  int PeekBodyByte() {
    if (body_left_ == 0 || !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
  }
  int NextBodyByte() {
    const int c = PeekBodyByte();
    if (c >= 0) {
      ++pos_;
      --body_left_;
    }
    return c;
  }
  // Parses the body of `length` bytes that follows.
  ReadMessage ParseBodyOf(std::uint64_t length);

  bool Fill();
  // Reads one header line without its CR LF into `line`; false at the end of the input (`cut`
  // tells whether some of the line had come) or for a line that is too long (`too_long`).
  bool HeaderLine(std::string& line, bool& cut, bool& too_long);
  // Passes over what is left of the body.
  void SkipBody();

  ByteSource& input_;
  std::uint64_t limit_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  bool failed_ = false;
  std::uint64_t body_left_ = 0;
};

// `message` framed for the stream: its header and its body, the JSON text of `message`.
std::string Framed(const OrderedJson& message);

// Parses a whole body held in memory as MessageReader parses one it reads: the same limits.
ReadMessage ParseBody(std::string_view body);

}  // namespace mivota::lsp
