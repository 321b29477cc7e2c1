#include "source/placeholders.h"

#include <cstring>

namespace mivota {
namespace {

Failure Fault(Message message, const Str255& text, std::size_t index, std::uint16_t line_no) {
  return Failure(message, line_no, CaretReport{text, index + 1});
}

}  // namespace

std::optional<Failure> CheckPlaceholders(Str255& text, std::uint16_t line_no) {
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const void* mark = std::memchr(text.data() + i, '%', size - i);
    if (mark == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(mark) - text.data());
    if (i + 1 == size) return Fault(Message::kMissingArgument, text, i, line_no);
    const unsigned char c = static_cast<unsigned char>(text[i + 1]);
    if (!IsPlaceholderIdentifier(c)) return Fault(Message::kUnknownIdentifier, text, i, line_no);
    if (c == 'e' || c == 'l' || c == 'r') text[i + 1] = static_cast<char>(c - 0x20);
    i += 2;  // the identifier is never itself the start of a placeholder
  }
  return std::nullopt;
}

}  // namespace mivota
