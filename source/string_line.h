// Numbered string lines: a tag of a string number (1 to 500) and a terminator, ":" (or any byte
// but "+") for a text line and "+" for a key line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "langdata/failure.h"
#include "langdata/record.h"
#include "textutil/textutil.h"

namespace mivota {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The numbers the string table has a slot for.
constexpr bool IsStringNumber(std::uint16_t number) {
  return number != 0 && number <= kMaxStringNumber;
}

// The terminator of a key line; any other makes a text line.
constexpr bool IsKeyTerminator(char c) { return c == '+'; }

// What the tag of a string line says.
struct StringTag {
  // Why the string lines refuse the tag: "Unrecognised info on line #" when it does not begin
  // with a digit, "Illegal StringTag in line #" when its number is 0, above 500 or no number.
  std::optional<Message> fault;
  std::uint16_t number = 0;  // StrToWord of `digits`
  bool key_line = false;
  bool terminated = false;  // the last byte is no digit (else a digit is taken for terminator)
  std::string_view digits;  // the tag without its last byte; views the argument
};

// Parses a tag as HandleStringLine does (upper-cased, at most ten bytes): trailing spaces go, the
// last byte is the terminator, and the bytes before it are the number.
StringTag ParseStringTag(std::string_view tag);

// The entry of string `number`, made empty on its first use.
inline StringEntry& EntryFor(LanguageRecord& record, std::uint16_t number) {
  auto& slot = record.slots[number];
  return slot ? *slot : NewStringEntry(record, number);
}

// Merges a key line's expanded text: `stored` becomes the first 255 bytes of the key upper-cased,
// one 0x00 byte and what `stored` held.
inline void PutKeyInFront(Str255& stored, std::string_view key) {
  constexpr std::size_t kRoom = Str255::kCapacity;
  const std::size_t size = std::min(key.size(), kRoom);
  const std::size_t kept = std::min(stored.size(), kRoom - std::min(size + 1, kRoom));
  char* const room = stored.data();
  if (size < kRoom) {
    if (kept <= 64 && size + 1 + 64 <= kRoom) {
      // A short text moves as one piece of 64 bytes, read whole before it is written: cheaper
      // than the call of memmove and its set-up (callgrind: a fifth of a key line's merge).
      char piece[64];
      std::memcpy(piece, room, sizeof piece);
      std::memcpy(room + size + 1, piece, sizeof piece);
    } else {
      std::memmove(room + size + 1, room, kept);
    }
    room[size] = '\0';
  }
  std::memmove(room, key.data(), size);
  UpStrInPlace(room, size);
  stored.SetLength(std::min(size + 1 + kept, kRoom));
}

// A text line, once its expanded text is joined to the entry: the entry takes its number, and
// Count (modulo 65,536) counts the line.
inline void CountTextLine(LanguageRecord& record, StringEntry& entry, std::uint16_t number) {
  entry.Id = number;
  SetHeaderCount(record.header, static_cast<std::uint16_t>(HeaderCount(record.header) + 1));
}

// Merges one string line into `record`: its tag (upper-cased, at most ten bytes) and its value,
// which the placeholder check may change in place. A text line appends its expanded text to the
// entry, sets its Id and adds one to Count; a key line puts its expanded, upper-cased text and a
// 0x00 in front. Texts keep their first 255 bytes. Fails with the fault of ParseStringTag or the
// placeholder fault; the entry is created before the text is examined.
[[nodiscard]] std::optional<Failure> HandleStringLine(std::string_view tag, Str255& text,
                                                      std::uint16_t line_no,
                                                      LanguageRecord& record);

}  // namespace mivota
