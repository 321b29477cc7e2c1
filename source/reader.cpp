#include "source/reader.h"

#include <algorithm>
#include <cstring>

#include "source/keywords.h"
#include "source/line_scanner.h"
#include "source/string_line.h"
#include "textutil/textutil.h"

namespace mivota {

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
  Str255 copy;
  for (;;) {
    switch (scanner.NextView(line)) {
      case LineScanner::Result::kEnd:
        return std::nullopt;
      case LineScanner::Result::kReadError:
        return Failure{Message::kErrorReading};
      case LineScanner::Result::kLine:
        if (line.empty() || line[0] == ';') break;  // blank lines and comments need no copy
        copy.Assign(line);
        if (auto failure = HandleSourceLine(copy, scanner.line_no(), record)) return failure;
        break;
    }
  }
}

}  // namespace mivota
