#include "tools/lsp/framing.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace mivota::lsp {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

// The parsed form of a body, built from the parser's events. A string is moved into its value
// rather than copied, so that a document's text is held once; the values and the nesting are
// counted against their limits.
class Builder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return Add(nullptr); }
  bool boolean(bool value) { return Add(value); }
  bool number_integer(number_integer_t value) { return Add(value); }
  bool number_unsigned(number_unsigned_t value) { return Add(value); }
  bool number_float(number_float_t value, const string_t&) { return Add(value); }
  bool string(string_t& value) { return Add(std::move(value)); }
  bool binary(binary_t&) { return Fail("a JSON text holds no binary values"); }
  bool start_object(std::size_t) { return Open(Json::object()); }
  bool key(string_t& key) {
    member_ = &(*stack_.back())[std::move(key)];
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return Open(Json::array()); }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    if (error_.empty()) error_ = e.what();
    return false;
  }

  Json& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  bool Fail(std::string text) {
    error_ = std::move(text);
    return false;
  }

  template <typename Value>
  Json* Place(Value&& value) {
    if (++values_ > kValueLimit) {
      Fail("the message holds more than " + std::to_string(kValueLimit) + " JSON values");
      return nullptr;
    }
    if (stack_.empty()) {
      root_ = Json(std::forward<Value>(value));
      return &root_;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(Json(std::forward<Value>(value)));
      return &top.back();
    }
    *member_ = Json(std::forward<Value>(value));
    return member_;
  }

  template <typename Value>
  bool Add(Value&& value) {
    return Place(std::forward<Value>(value)) != nullptr;
  }

  bool Open(Json container) {
    if (stack_.size() >= kDepthLimit) {
      return Fail("the message nests deeper than " + std::to_string(kDepthLimit) + " levels");
    }
    Json* placed = Place(std::move(container));
    if (placed == nullptr) return false;
    stack_.push_back(placed);
    return true;
  }

  Json root_;
  std::vector<Json*> stack_;
  Json* member_ = nullptr;
  std::uint64_t values_ = 0;
  std::string error_;
};

// The bytes of a body as the parser takes them: an input iterator over the reader, ended where
// the body ends.
class BodyIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  BodyIterator() = default;
  explicit BodyIterator(MessageReader* reader) : reader_(reader) { Advance(); }

  const char& operator*() const { return byte_; }
  BodyIterator& operator++() {
    Advance();
    return *this;
  }
  bool operator==(const BodyIterator& other) const { return at_end() == other.at_end(); }

 private:
  bool at_end() const { return reader_ == nullptr; }
  void Advance() {
    const int next = reader_ != nullptr ? reader_->NextBodyByte() : -1;
    if (next < 0) {
      reader_ = nullptr;
    } else {
      byte_ = static_cast<char>(next);
    }
  }

  MessageReader* reader_ = nullptr;
  char byte_ = 0;
};

// The bytes of a body in memory, for ParseBody: the same parse over a span.
template <typename Iterator>
ReadMessage Parse(Iterator first, Iterator last) {
  Builder builder;
  ReadMessage read;
  const bool parsed = Json::sax_parse(first, last, &builder, Json::input_format_t::json, true);
  if (parsed) {
    read.kind = ReadMessage::Kind::kMessage;
    read.value = std::move(builder.root());
  } else {
    read.kind = ReadMessage::Kind::kBadJson;
    read.text = builder.error().empty() ? "the body is no JSON text" : builder.error();
  }
  return read;
}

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

MessageReader::MessageReader(ByteSource& input, std::uint64_t limit)
    : input_(input), limit_(limit), buffer_(kBlockSize) {}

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

int MessageReader::NextBodyByte() {
  if (body_left_ == 0 || !Fill()) return -1;
  --body_left_;
  return static_cast<unsigned char>(buffer_[pos_++]);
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
      if (failed_) return Failed(ReadMessage::Kind::kReadFailed);
      return Failed(count == 0 && !cut ? ReadMessage::Kind::kEnd : ReadMessage::Kind::kCut);
    }
    if (line.empty()) break;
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
    const std::optional<std::uint64_t> value = LengthOf(Trimmed(line.substr(colon + 1)));
    if (!value) return Failed(ReadMessage::Kind::kBadHeader, "Content-Length is no number");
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
  body_left_ = *length;
  ReadMessage read = Parse(BodyIterator(this), BodyIterator());
  // A body that the parser left early (a fault, or too much) is passed over, so that the next
  // message is read from its own header.
  SkipBody();
  if (body_left_ > 0) {
    body_left_ = 0;
    return Failed(failed_ ? ReadMessage::Kind::kReadFailed : ReadMessage::Kind::kCut);
  }
  read.length = *length;
  return read;
}

std::string Framed(const OrderedJson& message) {
  const std::string body = message.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

ReadMessage ParseBody(std::string_view body) { return Parse(body.begin(), body.end()); }

}  // namespace mivota::lsp
