// The facts of PO syntax that the reader and the writer of PO text share.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "tools/po/po_file.h"

namespace mivota::po {

// White space between tokens, around flags and between references. A line ends at LF.
inline bool IsPoSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

struct SimpleEscape {
  char letter;  // after the backslash
  char byte;
};

// The escapes of one letter. The writer writes the first ones for their bytes; the last two are
// read only, as their bytes need no escape.
inline constexpr std::array<SimpleEscape, 11> kSimpleEscapes = {{
    {'n', '\n'},
    {'t', '\t'},
    {'r', '\r'},
    {'a', '\a'},
    {'b', '\b'},
    {'f', '\f'},
    {'v', '\v'},
    {'\\', '\\'},
    {'"', '"'},
    {'?', '?'},
    {'\'', '\''},
}};
inline constexpr std::size_t kWrittenEscapes = 9;

// gettext's tools join msgctxt and msgid with this byte, and refuse it in a string.
inline constexpr char kContextSeparator = '\x04';
inline constexpr const char* kContextSeparatorInString =
    "a byte 0x04 in a string (gettext's tools keep it to join msgctxt and msgid)";

// The mark of a translator comment, and the marks after "#" of the other comments.
inline constexpr char kExtractedMark = '.';
inline constexpr char kReferenceMark = ':';
inline constexpr char kFlagMark = ',';

// What makes two entries the same one: msgctxt (or its absence) and msgid.
inline std::string EntryKey(const PoEntry& entry) {
  // No string holds a NUL byte, so the first one ends the msgctxt.
  std::string key = entry.msgctxt ? "c" + *entry.msgctxt : "";
  key += '\0';
  key += entry.msgid;
  return key;
}

// Whether `entry` is the header by its fields.
inline bool IsHeaderEntry(const PoEntry& entry) {
  return !entry.obsolete && !entry.msgctxt && entry.msgid.empty() && !entry.msgid_plural;
}

}  // namespace mivota::po
