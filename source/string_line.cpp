#include "source/string_line.h"

#include "source/escapes.h"
#include "source/placeholders.h"
#include "textutil/textutil.h"

namespace mivota {

std::optional<Failure> HandleStringLine(std::string_view tag, Str255& text, std::uint16_t line_no,
                                        LanguageRecord& record) {
  if (tag.empty() || tag.front() < '0' || tag.front() > '9') {
    return Failure(Message::kUnrecognisedInfo, line_no);
  }
  while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
  const bool key_line = tag.back() == '+';
  tag.remove_suffix(1);  // the terminator, or the last digit of a tag written without one

  const std::uint16_t number = StrToWord(tag);
  if (number == 0 || number > kMaxStringNumber) {
    return Failure(Message::kIllegalStringTag, line_no);
  }
  auto& slot = record.slots[number];
  StringEntry& entry = slot ? *slot : NewStringEntry(record, number);

  if (auto fault = CheckPlaceholders(text, line_no)) return fault;

  if (key_line) {
    Str255 expanded = ExpandEscapes(text.view());
    UpStrInPlace(expanded.data(), expanded.size());
    expanded.PushBack('\0');
    expanded.Append(entry.Text.view());
    entry.Text.Assign(expanded.view());
  } else {
    entry.Id = number;
    ExpandEscapes(text.view(), entry.Text);  // a full text takes nothing more
    SetHeaderCount(record.header, static_cast<std::uint16_t>(HeaderCount(record.header) + 1));
  }
  return std::nullopt;
}

}  // namespace mivota
