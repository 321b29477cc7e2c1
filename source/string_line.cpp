#include "source/string_line.h"

#include "source/escapes.h"
#include "source/placeholders.h"

namespace mivota {

StringTag ParseStringTag(std::string_view tag) {
  StringTag parsed;
  if (tag.empty() || !IsDigit(tag.front())) {
    parsed.fault = Message::kUnrecognisedInfo;
    return parsed;
  }
  while (tag.back() == ' ') tag.remove_suffix(1);  // the first byte is a digit
  parsed.key_line = IsKeyTerminator(tag.back());
  parsed.terminated = !IsDigit(tag.back());
  // The last byte goes: the terminator, or the last digit of a tag written without one.
  parsed.digits = tag.substr(0, tag.size() - 1);
  parsed.number = StrToWord(parsed.digits);
  if (!IsStringNumber(parsed.number)) parsed.fault = Message::kIllegalStringTag;
  return parsed;
}

std::optional<Failure> HandleStringLine(std::string_view tag, Str255& text, std::uint16_t line_no,
                                        LanguageRecord& record) {
  const StringTag parsed = ParseStringTag(tag);
  if (parsed.fault) return Failure(*parsed.fault, line_no);
  StringEntry& entry = EntryFor(record, parsed.number);

  if (auto fault = CheckPlaceholders(text, line_no)) return fault;

  if (parsed.key_line) {
    PutKeyInFront(entry.Text, ExpandEscapes(text.view()).view());
  } else {
    ExpandEscapes(text.view(), entry.Text);  // a full text takes nothing more
    CountTextLine(record, entry, parsed.number);
  }
  return std::nullopt;
}

}  // namespace mivota
