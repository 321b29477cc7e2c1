/*
 * Checks and normalizes a text's placeholders in place, hopping from "%" to "%", and separately
 * lists the accepted ones for messages.
 */
#include "source/placeholders.h"

#include <cstring>

namespace mivota {

std::optional<Failure> CheckPlaceholders(Str255& text, std::uint16_t line_no) {
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const void* mark = std::memchr(text.data() + i, '%', size - i);
    if (mark == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(mark) - text.data());
    if (const auto fault = PlaceholderFault(text.view(), i)) {
      // In "ab%q" the "%" is at i = 2, so the caret position is 3.
      return Failure(*fault, line_no, CaretReport{text, i + 1});
    }
    // Within the text, as a "%" in last place has already returned a fault.
    text[i + 1] = StoredIdentifier(text[i + 1]);
    i += 2;  // the identifier is never itself the start of a placeholder
  }
  return std::nullopt;
}

std::string ListedPlaceholders(std::string_view mark) {
  std::string listed;
  for (const char letter : kPlaceholderLetters) {
    // Empty only before the first letter, so no separator leads.
    if (!listed.empty()) listed += ", ";
    listed += mark;
    listed += letter;
  }
  return listed;
}

}  // namespace mivota
