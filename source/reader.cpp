#include "source/reader.h"

#include "source/keywords.h"
#include "source/line_scanner.h"
#include "source/string_line.h"
#include "textutil/textutil.h"

namespace mivota {

std::optional<Failure> HandleSourceLine(Str255& line, std::uint16_t line_no,
                                        LanguageRecord& record) {
  if (line.empty() || line[0] == ';') return std::nullopt;

  const Str255 word = GetWord(line, " ");
  CountedString<10> tag(word.view());
  UpStrInPlace(tag.data(), tag.size());
  TrimLeadingSpaces(line);

  // The value runs to the last double quote; whatever follows it is a remark.
  const std::size_t last_quote = line.view().rfind('"');
  line.Truncate(last_quote == std::string_view::npos ? 0 : last_quote + 1);
  if (line.size() < 2 || line[0] != '"') return Failure(Message::kMissingQuote, line_no);
  line.Truncate(line.size() - 1);
  line.RemovePrefix(1);

  const int keyword = LookupKeyword(tag.view());
  if (keyword != kNoKeyword) {
    AssignKeyword(record.header, keyword, line.view());
    return std::nullopt;
  }
  return HandleStringLine(tag.view(), line, line_no, record);
}

std::optional<Failure> ReadSource(ByteSource& source, LanguageRecord& record) {
  LineScanner scanner(source);
  Str255 line;
  for (;;) {
    switch (scanner.Next(line)) {
      case LineScanner::Result::kEnd:
        return std::nullopt;
      case LineScanner::Result::kReadError:
        return Failure{Message::kErrorReading};
      case LineScanner::Result::kLine:
        if (auto failure = HandleSourceLine(line, scanner.line_no(), record)) return failure;
        break;
    }
  }
}

}  // namespace mivota
