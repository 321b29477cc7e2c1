/*
 * Takes one source line apart into its tag and quoted value, cuts the line down to that value in
 * place, and files it under a header keyword or, when the tag is none, as a numbered string line.
 */
#include "source/reader.h"

#include "source/keywords.h"
#include "source/string_line.h"
#include "textutil/textutil.h"

namespace mivota {

SourceLineSplit SplitSourceLine(std::string_view line) {
  SourceLineSplit split;
  split.tag_end = TagEnd(line);
  split.tag.Assign(line.substr(0, split.tag_end));
  UpStrInPlace(split.tag.data(), split.tag.size());
  split.value = FindQuotedValue(line, split.tag_end);
  return split;
}

std::optional<Failure> HandleSourceLine(Str255& line, std::uint16_t line_no,
                                        LanguageRecord& record) {
  if (IsSkippedLine(line.view())) return std::nullopt;
  const SourceLineSplit split = SplitSourceLine(line.view());
  if (split.value.fault != QuoteFault::kNone) {
    Failure failure(Message::kMissingQuote, line_no);
    failure.column = split.value.rest + 1;  // where the double quote should have stood
    return failure;
  }
  // The end goes first, since both offsets count from the start of the whole line: `1: "ab" x` has
  // begin 4 and end 6 and keeps `ab`.
  line.Truncate(split.value.end);
  line.RemovePrefix(split.value.begin);

  if (const std::optional<Keyword> keyword = LookupKeyword(split.tag.view())) {
    AssignKeyword(record.header, *keyword, line.view());
    return std::nullopt;
  }
  std::optional<Failure> failure = HandleStringLine(split.tag.view(), line, line_no, record);
  // A placeholder fault is at its "%" in the value, any other at the tag.
  if (failure) failure->column = failure->caret ? split.value.begin + failure->caret->position : 1;
  return failure;
}

}  // namespace mivota
