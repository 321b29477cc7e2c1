// The "%" placeholders of string texts: "%" and one identifier byte, E, L, N, R, S or Y in either
// case. There is no way to write a literal "%".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "langdata/failure.h"

namespace mivota {

// The identifiers of the placeholders as they are named: "%E" and "%e" are one placeholder.
inline constexpr std::string_view kPlaceholderLetters = "ELNRSY";

// Every byte that may follow a "%", in ascending byte order: the letters, then their lower case.
inline constexpr std::array<char, 2 * kPlaceholderLetters.size()> kPlaceholderIdBytes = [] {
  std::array<char, 2 * kPlaceholderLetters.size()> ids{};
  for (std::size_t i = 0; i < kPlaceholderLetters.size(); ++i) {
    ids[i] = kPlaceholderLetters[i];
    ids[kPlaceholderLetters.size() + i] = static_cast<char>(kPlaceholderLetters[i] + 0x20);
  }
  return ids;
}();
inline constexpr std::string_view kPlaceholderIds(kPlaceholderIdBytes.data(),
                                                  kPlaceholderIdBytes.size());

// The placeholders as a message lists them: "%E, %L, %N, %R, %S, %Y", each after `mark`.
std::string ListedPlaceholders(std::string_view mark = "%");

// Whether `c` may follow a "%": E, L, N, R, S or Y in either case. No other code page 437 byte
// upper-cases to one of these six, so these twelve are exactly the accepted ones.
[[gnu::always_inline]] constexpr bool IsPlaceholderIdentifier(unsigned char c) {
  switch (c) {
    case 'E':
    case 'L':
    case 'N':
    case 'R':
    case 'S':
    case 'Y':
    case 'e':
    case 'l':
    case 'n':
    case 'r':
    case 's':
    case 'y':
      return true;
    default:
      return false;
  }
}

namespace placeholder_check {

constexpr bool SwitchIsTheList() {
  for (int c = 0; c < 256; ++c) {
    const bool listed = kPlaceholderIds.find(static_cast<char>(c)) != std::string_view::npos;
    if (IsPlaceholderIdentifier(static_cast<unsigned char>(c)) != listed) return false;
  }
  return true;
}

}  // namespace placeholder_check

static_assert(placeholder_check::SwitchIsTheList(),
              "the switch of IsPlaceholderIdentifier accepts exactly kPlaceholderIds");

// The byte an accepted identifier is left as in the text: e, l and r become E, L and R; n, s and y
// stay as written, as do the capitals.
[[gnu::always_inline]] constexpr char StoredIdentifier(char c) {
  return c == 'e' || c == 'l' || c == 'r' ? static_cast<char>(c - 0x20) : c;
}

// What is wrong with the "%" at `text[at]`: "Missing argument in line #" when it ends the text,
// "Unknown indentifier in line #" when no identifier follows it; nothing for a sound one, which
// takes the "%" and the identifier after it.
[[gnu::always_inline]] constexpr std::optional<Message> PlaceholderFault(std::string_view text,
                                                                         std::size_t at) {
  if (at + 1 == text.size()) return Message::kMissingArgument;
  if (!IsPlaceholderIdentifier(static_cast<unsigned char>(text[at + 1]))) {
    return Message::kUnknownIdentifier;
  }
  return std::nullopt;
}

// Checks every placeholder of `text` and rewrites the identifiers e, l and r to upper case (n, s
// and y stay as written). On the first fault returns "Missing argument in line #" (a "%" ends the
// text) or "Unknown indentifier in line #" with `line_no` and the caret report: the text as the
// scan left it and the position of the "%".
[[nodiscard]] std::optional<Failure> CheckPlaceholders(Str255& text, std::uint16_t line_no);

}  // namespace mivota
