/*
 * Takes JSON messages off a byte stream and frames outgoing ones. MessageReader::Next collects
 * header lines up to the empty one and passes the length found to ParseBodyOf, where a BodyParser
 * pulls the body byte by byte through the same reader. Reader and parser share the block buffer
 * and body_left_, which is set before parsing starts, falls with the bytes taken and must be back
 * at zero before the next header is read. A fault in the JSON therefore costs one message, while a
 * fault in the header leaves no known place to go on from.
 */
#include "tools/lsp/framing.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "textutil/cp437.h"

namespace mivota::lsp {
namespace {

// The size of the reader's buffer, and so the most it asks of its source in one read.
constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

// The reader of a body (framing.h): a JSON text by its grammar (RFC 8259), with the values and the
// nesting counted against their limits.
class BodyParser {
 public:
  explicit BodyParser(MessageReader& in) : in_(in) {}

  // The value of the whole body, or nothing with `error` saying what is wrong.
  std::optional<Json> Parse() {
    // A byte order mark before the text is passed over, as the library does.
    if (Peek() == 0xEF && !(Next() == 0xEF && Next() == 0xBB && Next() == 0xBF)) {
      return Fail("a byte order mark cut short");
    }
    SkipSpace();
    Json value;
    if (!Value(value, 0)) return std::nullopt;
    SkipSpace();
    if (in_.PeekBodyByte() >= 0) return Fail("more after the JSON value");
    // PeekBodyByte gives -1 at the end of the body and also at the end of the input; bytes still
    // owed tell the second case from the first.
    if (in_.body_left_ > 0) return Fail("the body ends early");
    return value;
  }

  const std::string& error() const { return error_; }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;

  // Keeps the first fault only, and returns nullopt so that a caller can return it directly;
  // Failed does the same for functions that return bool. The position is the number of bytes taken
  // so far: in "[1 2]" the 2 is taken before it is refused, which gives byte 4, while a byte that
  // was only peeked at is not counted.
  std::nullopt_t Fail(std::string text) {
    if (error_.empty()) {
      error_ = std::move(text) + " (at byte " + std::to_string(at_) + " of the body)";
    }
    return std::nullopt;
  }
  bool Failed(std::string text) {
    Fail(std::move(text));
    return false;
  }

  int Peek() { return in_.PeekBodyByte(); }
  int Next() {
    const int c = in_.NextBodyByte();
    if (c >= 0) ++at_;
    return c;
  }
  // Only the four blanks of JSON's grammar; isspace would also let vertical tabs and form feeds
  // through. The -1 at the end stops the loop too.
  void SkipSpace() {
    for (int c = Peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = Peek()) Next();
  }

  // Runs once for each call of Value, so containers count as well as what they hold, and member
  // names do not: {"a":[1,2]} counts 4.
  bool Count() {
    if (++values_ > kValueLimit) {
      return Failed("the message holds more than " + std::to_string(kValueLimit) + " JSON values");
    }
    return true;
  }

  // Expects blanks to be skipped already. It only peeks at the first byte, so the function chosen
  // for it takes that byte itself; depth is the number of containers open around this value.
  bool Value(Json& value, std::size_t depth) {
    if (!Count()) return false;
    const int c = Peek();
    switch (c) {
      case '{':
      case '[':
        // The outermost container is met at depth 0, so with a limit of 64 the 64th nested one is
        // met at depth 63 and read, and the 65th is refused. This also bounds the recursion
        // through Object and Array.
        if (depth >= kDepthLimit) {
          return Failed("the message nests deeper than " + std::to_string(kDepthLimit) + " levels");
        }
        return c == '{' ? Object(value, depth + 1) : Array(value, depth + 1);
      case '"': {
        std::string text;
        if (!String(text)) return false;
        value = std::move(text);
        return true;
      }
      case 't':
        // The comma drops the result of the assignment, so that storing false or null still
        // reports success; && leaves value alone when the word does not match.
        return Literal("true") && (value = true, true);
      case 'f':
        return Literal("false") && (value = false, true);
      case 'n':
        return Literal("null") && (value = nullptr, true);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return Number(value);
        return Failed(c < 0 ? "the body ends where a value should be" : "no JSON value here");
    }
  }

  // What follows the word is not looked at here: in "truex" the x is refused by the caller, which
  // wants a separator, a closing bracket or the end.
  bool Literal(std::string_view word) {
    for (const char expected : word) {
      if (Next() != expected) return Failed("no JSON value here");
    }
    return true;
  }

  bool Object(Json& value, std::size_t depth) {
    Next();  // {
    value = Json::object();
    SkipSpace();
    if (Peek() == '}') {
      Next();
      return true;
    }
    for (;;) {
      SkipSpace();
      if (Peek() != '"') return Failed("an object's member has no name");
      std::string name;
      if (!String(name)) return false;
      SkipSpace();
      if (Next() != ':') return Failed("no ':' after a member's name");
      SkipSpace();
      // A name given again keeps its last value.
      Json& member = value[std::move(name)];
      // For a repeated name operator[] gives back the earlier value, which is released here before
      // the new one is read, so that the two are not held together.
      member = Json();
      if (!Value(member, depth)) return false;
      SkipSpace();
      const int c = Next();
      if (c == '}') return true;
      if (c != ',') return Failed("no ',' or '}' after an object's member");
    }
  }

  bool Array(Json& value, std::size_t depth) {
    Next();  // [
    value = Json::array();
    SkipSpace();
    if (Peek() == ']') {
      Next();
      return true;
    }
    for (;;) {
      SkipSpace();
      // The element is parsed in place at the back of the array. Nested values grow their own
      // containers and not this one, so the reference stays good during the call. After a trailing
      // comma, as in "[1,]", Value meets the ']' and fails.
      value.push_back(Json());
      if (!Value(value.back(), depth)) return false;
      SkipSpace();
      const int c = Next();
      if (c == ']') return true;
      if (c != ',') return Failed("no ',' or ']' after an array's element");
    }
  }

  bool Number(Json& value) {
    std::string token;
    const auto digits = [&] {
      std::size_t n = 0;
      for (int c = Peek(); c >= '0' && c <= '9'; c = Peek(), ++n)
        token += static_cast<char>(Next());
      return n;
    };
    if (Peek() == '-') token += static_cast<char>(Next());
    // A leading zero stands alone: of "01" only the 0 is taken, and the caller then refuses the 1.
    if (Peek() == '0') {
      token += static_cast<char>(Next());
    } else if (digits() == 0) {
      return Failed("a number without digits");
    }
    // The spelling decides the type, not the value: 1.0 and 1e2 are stored as doubles.
    bool integer = true;
    if (Peek() == '.') {
      integer = false;
      token += static_cast<char>(Next());
      if (digits() == 0) return Failed("no digits after a number's '.'");
    }
    if (Peek() == 'e' || Peek() == 'E') {
      integer = false;
      token += static_cast<char>(Next());
      if (Peek() == '+' || Peek() == '-') token += static_cast<char>(Next());
      if (digits() == 0) return Failed("no digits in a number's exponent");
    }
    if (integer) {
      // As the library does: an unsigned number unless it is negative, a float beyond 64 bits.
      errno = 0;
      char* end = nullptr;
      if (token[0] == '-') {
        const long long n = std::strtoll(token.c_str(), &end, 10);
        if (errno == 0) {
          value = static_cast<Json::number_integer_t>(n);
          return true;
        }
      } else {
        const unsigned long long n = std::strtoull(token.c_str(), &end, 10);
        if (errno == 0) {
          value = static_cast<Json::number_unsigned_t>(n);
          return true;
        }
      }
    }
    // Reached by fractions, exponents and integers for which errno was set: 18446744073709551615
    // still fits the unsigned type, and one more becomes a double here. A result too large, such
    // as 1e400, comes back infinite and is refused; one too small, such as 1e-400, is finite and
    // kept.
    const double number = std::strtod(token.c_str(), nullptr);
    if (!std::isfinite(number)) return Failed("a number beyond the range of a double");
    value = number;
    return true;
  }

  // Four hexadecimal digits of a \u escape.
  std::optional<char32_t> Hex4() {
    char32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = Next();
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      // The end of the body, -1, falls in none of the ranges and so fails here as well.
      if (digit < 0) return Fail("'\\u' without four hexadecimal digits");
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return unit;
  }

  // A string, its escapes decoded, its UTF-8 checked; read in pieces that are joined at its end.
  bool String(std::string& out) {
    Next();  // "
    std::vector<std::string> full;
    std::string piece;
    const auto put = [&](std::string_view bytes) {
      // The current piece is set aside before it would pass kPiece, so one put is not split over
      // two pieces. Only later pieces reserve the full size; the first grows as needed, which
      // keeps short strings small.
      if (piece.size() + bytes.size() > kPiece) {
        full.push_back(std::move(piece));
        piece = std::string();
        piece.reserve(kPiece);
      }
      piece += bytes;
    };
    for (;;) {
      const int c = Next();
      if (c < 0) return Failed("the body ends within a string");
      if (c == '"') break;
      if (c < 0x20) return Failed("a control character within a string");
      if (c == '\\') {
        const int e = Next();
        char32_t code_point = 0;
        switch (e) {
          case '"':
            code_point = '"';
            break;
          case '\\':
            code_point = '\\';
            break;
          case '/':
            code_point = '/';
            break;
          case 'b':
            code_point = '\b';
            break;
          case 'f':
            code_point = '\f';
            break;
          case 'n':
            code_point = '\n';
            break;
          case 'r':
            code_point = '\r';
            break;
          case 't':
            code_point = '\t';
            break;
          case 'u': {
            const std::optional<char32_t> unit = Hex4();
            if (!unit) return false;
            code_point = *unit;
            if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
              return Failed("a low surrogate without a high one before it");
            }
            if (code_point >= 0xD800 && code_point <= 0xDBFF) {
              if (Next() != '\\' || Next() != 'u') {
                return Failed("a high surrogate without a low one after it");
              }
              const std::optional<char32_t> low = Hex4();
              if (!low) return false;
              if (*low < 0xDC00 || *low > 0xDFFF) {
                return Failed("a high surrogate without a low one after it");
              }
              code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
            }
            break;
          }
          default:
            return Failed("an escape that JSON has not");
        }
        std::string encoded;
        AppendUtf8(encoded, code_point);
        put(encoded);
        continue;
      }
      if (c < 0x80) {
        const char byte = static_cast<char>(c);
        put(std::string_view(&byte, 1));
        continue;
      }
      // A UTF-8 sequence: its bytes taken as far as its lead byte says, then checked whole.
      char sequence[4] = {static_cast<char>(c), 0, 0, 0};
      // Only a bound on how many bytes to gather. Bytes that cannot lead a sequence get a length
      // too, and DecodeUtf8 judges them.
      const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      std::size_t got = 1;
      while (got < length) {
        // Peeks before taking, so that a quote or an escape after a sequence cut short is not
        // swallowed into it.
        const int next = Peek();
        if (next < 0x80 || next > 0xBF) break;
        sequence[got++] = static_cast<char>(Next());
      }
      const std::string_view bytes(sequence, got);
      std::size_t pos = 0;
      if (!DecodeUtf8(bytes, pos) || pos != got) return Failed("a string that is no UTF-8");
      put(bytes);
    }
    if (full.empty()) {
      out = std::move(piece);
      return true;
    }
    std::size_t size = piece.size();
    for (const std::string& part : full) size += part.size();
    out.reserve(size);
    for (std::string& part : full) {
      out += part;
      // Swapping with an empty string gives the piece's memory back at once, where clear() could
      // keep it; the pieces shrink while out fills.
      std::string().swap(part);
    }
    out += piece;
    return true;
  }

  MessageReader& in_;
  std::uint64_t values_ = 0;
  std::uint64_t at_ = 0;
  std::string error_;
};

namespace {

// Folds ASCII letters only, whatever the locale.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The value of a Content-Length header: decimal digits only. A number beyond any length that
// can be read is kept as the largest one, which is beyond the limit.
std::optional<std::uint64_t> LengthOf(std::string_view value) {
  if (value.empty()) return std::nullopt;
  std::uint64_t length = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since the product would wrap. With 1844674407370955161 so far, a
    // digit 5 gives exactly UINT64_MAX and a 6 saturates; once there, further digits leave it
    // there.
    length = length > (UINT64_MAX - digit) / 10 ? UINT64_MAX : length * 10 + digit;
  }
  return length;
}

ReadMessage Failed(ReadMessage::Kind kind, std::string text = {}) {
  ReadMessage read;
  read.kind = kind;
  read.text = std::move(text);
  return read;
}

}  // namespace

// The source is kept by reference and must outlive the reader.
MessageReader::MessageReader(ByteSource& input, std::uint64_t limit)
    : input_(input), limit_(limit), buffer_(kBlockSize) {}

// True means that buffer_[pos_] can be read. A new block is fetched only when the old one is used
// up, so unread bytes are not overwritten; the end of the input and a failed read are remembered,
// and the source is not asked again.
bool MessageReader::Fill() {
  if (pos_ < end_) return true;
  if (at_end_ || failed_) return false;
  const std::optional<std::size_t> n = input_.Read(buffer_.data(), buffer_.size());
  if (!n) {
    failed_ = true;
    return false;
  }
  if (*n == 0) {
    at_end_ = true;
    return false;
  }
  pos_ = 0;
  end_ = *n;
  return true;
}

bool MessageReader::HeaderLine(std::string& line, bool& cut, bool& too_long) {
  line.clear();
  cut = false;
  too_long = false;
  while (Fill()) {
    const char c = buffer_[pos_++];
    // The CR was stored as an ordinary byte and is dropped once the LF proves it part of the line
    // end. A lone LF or CR stays in the line. As the CR counts against the limit, a line holds at
    // most 1023 bytes besides its end.
    if (c == '\n' && !line.empty() && line.back() == '\r') {
      line.pop_back();
      return true;
    }
    if (line.size() >= kHeaderLineLimit) {
      too_long = true;
      return false;
    }
    line += c;
  }
  cut = !line.empty();
  return false;
}

void MessageReader::SkipBody() {
  while (body_left_ > 0 && Fill()) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(body_left_, end_ - pos_));
    pos_ += n;
    body_left_ -= n;
  }
}

ReadMessage MessageReader::Next() {
  std::optional<std::uint64_t> length;
  std::string line;
  for (std::size_t count = 0;; ++count) {
    bool cut = false;
    bool too_long = false;
    if (!HeaderLine(line, cut, too_long)) {
      if (too_long) {
        return Failed(
            ReadMessage::Kind::kBadHeader,
            "a header line is longer than " + std::to_string(kHeaderLineLimit) + " bytes");
      }
      // Asked before the end of the input, because HeaderLine returns false for both.
      if (failed_) return Failed(ReadMessage::Kind::kReadFailed);
      return Failed(count == 0 && !cut ? ReadMessage::Kind::kEnd : ReadMessage::Kind::kCut);
    }
    if (line.empty()) break;
    // The empty line leaves the loop above, so 31 named lines may come before it and a 32nd is
    // refused.
    if (count + 1 >= kHeaderLinesLimit) {
      return Failed(ReadMessage::Kind::kBadHeader,
                    "a header of more than " + std::to_string(kHeaderLinesLimit) + " lines");
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) {
      return Failed(ReadMessage::Kind::kBadHeader, "a header line is no 'Name: value'");
    }
    const std::string_view name(line.data(), colon);
    if (!EqualIgnoringCase(name, "Content-Length")) continue;  // Content-Type, and any other
    // substr makes a temporary string that Trimmed only views; it lives until the end of this
    // statement, so the view must not be kept.
    const std::optional<std::uint64_t> value = LengthOf(Trimmed(line.substr(colon + 1)));
    if (!value) return Failed(ReadMessage::Kind::kBadHeader, "Content-Length is no number");
    // A repeated header with the same number is accepted.
    if (length && *length != *value) {
      return Failed(ReadMessage::Kind::kBadHeader, "two Content-Length headers disagree");
    }
    length = value;
  }
  if (!length) return Failed(ReadMessage::Kind::kBadHeader, "a header without Content-Length");
  if (*length > limit_) {
    ReadMessage read =
        Failed(ReadMessage::Kind::kTooLong, "a message of " + std::to_string(*length) +
                                                " bytes is longer than the limit of " +
                                                std::to_string(limit_) + " bytes");
    read.length = *length;
    return read;
  }
  return ParseBodyOf(*length);
}

// Works without a header, the length being given by the caller. A length of 0 gives kBadJson, as
// there is no value to read.
ReadMessage MessageReader::ParseBodyOf(std::uint64_t length) {
  body_left_ = length;
  ReadMessage read;
  BodyParser parser(*this);
  if (std::optional<Json> value = parser.Parse()) {
    read.kind = ReadMessage::Kind::kMessage;
    read.value = std::move(*value);
  } else {
    read.kind = ReadMessage::Kind::kBadJson;
    read.text = parser.error();
  }
  // A body that the parser left early (a fault, or too much) is passed over, so that the next
  // message is read from its own header.
  SkipBody();
  // Still owing bytes after SkipBody means that the input stopped. That outcome replaces whatever
  // the parser reported, and the count is cleared so that it does not carry over to a later call.
  if (body_left_ > 0) {
    body_left_ = 0;
    return Failed(failed_ ? ReadMessage::Kind::kReadFailed : ReadMessage::Kind::kCut);
  }
  read.length = length;
  return read;
}

std::string Framed(const OrderedJson& message) {
  // No indentation, and characters beyond ASCII left as UTF-8. Invalid UTF-8 in a string is
  // written as U+FFFD instead of throwing. The header needs the size in bytes, so the body is
  // built first.
  const std::string body = message.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

ReadMessage ParseBody(std::string_view body) {
  MemorySource source(body);
  MessageReader reader(source);
  return reader.ParseBodyOf(body.size());
}

}  // namespace mivota::lsp
