#include "source/reader.h"

#include <algorithm>
#include <cstring>

#include "source/escapes.h"
#include "source/keywords.h"
#include "source/line_scanner.h"
#include "source/string_line.h"
#include "textutil/textutil.h"

namespace mivota {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Most lines of a source are string lines of one form: a tag of one to nine digits and a
// terminator, spaces, and a quoted text without placeholder faults, of a number from 1 to 500.
// Those are merged here straight from the scanner's bytes, `scratch` holding a key text. Returns
// false for any other line, having changed nothing but perhaps made the entry of its number,
// which HandleSourceLine makes too before it examines the text.
bool HandleCommonStringLine(std::string_view line, LanguageRecord& record, Str255& scratch) {
  const char* const bytes = line.data();
  const std::size_t size = line.size();
  std::size_t i = 0;
  std::uint32_t value = 0;
  while (i < size && i < 9 && IsDigit(bytes[i])) value = value * 10 + (bytes[i++] - '0');
  // The terminator and the space that ends the tag (a tag of digits only takes the long way).
  if (i == 0 || i + 1 >= size || IsDigit(bytes[i]) || bytes[i] == ' ' || bytes[i + 1] != ' ') {
    return false;
  }
  const bool key_line = bytes[i] == '+';
  const auto number = static_cast<std::uint16_t>(value);  // StrToWord keeps the low 16 bits
  if (number == 0 || number > kMaxStringNumber) return false;

  std::size_t start = i + 2;
  while (start < size && bytes[start] == ' ') ++start;
  if (start == size || bytes[start] != '"') return false;
  std::size_t last_quote = size - 1;
  while (bytes[last_quote] != '"') --last_quote;  // the opening quote stops it at the latest
  if (last_quote == start) return false;
  const std::string_view text(bytes + start + 1, last_quote - start - 1);

  auto& slot = record.slots[number];
  StringEntry& entry = slot ? *slot : NewStringEntry(record, number);
  if (key_line) {
    scratch.SetLength(0);
    if (!ExpandSoundText(text, scratch)) return false;
    // The key, upper-cased, and a 0x00 in front of the text, all within 255 bytes.
    const std::size_t key = scratch.size();
    const std::size_t kept =
        std::min(entry.Text.size(), Str255::kCapacity - 1 - std::min(key, Str255::kCapacity - 1));
    char* const room = entry.Text.data();
    if (key < Str255::kCapacity) {
      std::memmove(room + key + 1, room, kept);
      room[key] = '\0';
    }
    UpStrInPlace(scratch.data(), key);
    std::memcpy(room, scratch.data(), key);
    entry.Text.SetLength(std::min(key + 1 + kept, Str255::kCapacity));
  } else {
    if (!ExpandSoundText(text, entry.Text)) return false;
    entry.Id = number;
    // Count plus one, modulo 65,536, in place (little-endian).
    if (++record.header.Count[0] == 0) ++record.header.Count[1];
  }
  return true;
}

}  // namespace

std::optional<Failure> HandleSourceLine(Str255& line, std::uint16_t line_no,
                                        LanguageRecord& record) {
  if (line.empty() || line[0] == ';') return std::nullopt;

  // The tag is the first word, up to the first space (what GetWord(line, " ") splits off); the
  // value follows it after any further spaces. Worked out as offsets, so that the line is moved
  // only once, whatever it holds.
  const std::string_view bytes = line.view();
  std::size_t word_end = 0;  // tags are short: a plain loop beats a call to memchr
  while (word_end < bytes.size() && bytes[word_end] != ' ') ++word_end;
  // The tag's first ten bytes, upper-cased. The line's room always holds ten bytes, so a copy of
  // fixed size (a couple of moves, no call) does, whatever the tag's length.
  static_assert(Str255::kCapacity >= 10);
  char tag_bytes[10];
  std::memcpy(tag_bytes, line.data(), sizeof tag_bytes);
  const std::string_view tag(tag_bytes, std::min<std::size_t>(word_end, sizeof tag_bytes));
  UpStrInPlace(tag_bytes, tag.size());
  std::size_t start = word_end < bytes.size() ? word_end + 1 : word_end;
  while (start < bytes.size() && bytes[start] == ' ') ++start;

  // The value runs to the last double quote; whatever follows it is a remark.
  const std::size_t last_quote = bytes.substr(start).rfind('"');
  const std::size_t quoted = last_quote == std::string_view::npos ? 0 : last_quote + 1;
  if (quoted < 2 || bytes[start] != '"') return Failure(Message::kMissingQuote, line_no);
  line.Truncate(start + quoted - 1);
  line.RemovePrefix(start + 1);

  const int keyword = LookupKeyword(tag);
  if (keyword != kNoKeyword) {
    AssignKeyword(record.header, keyword, line.view());
    return std::nullopt;
  }
  return HandleStringLine(tag, line, line_no, record);
}

std::optional<Failure> ReadSource(ByteSource& source, LanguageRecord& record) {
  LineScanner scanner(source);
  std::string_view line;
  Str255 scratch;
  for (;;) {
    switch (scanner.NextView(line)) {
      case LineScanner::Result::kEnd:
        return std::nullopt;
      case LineScanner::Result::kReadError:
        return Failure{Message::kErrorReading};
      case LineScanner::Result::kLine:
        if (line.empty() || line[0] == ';') break;  // blank lines and comments need no copy
        if (IsDigit(line[0]) && HandleCommonStringLine(line, record, scratch)) break;
        // Every other line, a faulty one included, the general way, in a copy it may change.
        scratch.Assign(line);
        if (auto failure = HandleSourceLine(scratch, scanner.line_no(), record)) return failure;
        break;
    }
  }
}

}  // namespace mivota
