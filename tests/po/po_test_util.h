// Test support for the PO files: a one-line description of each entry, which the tables of cases
// compare and the failure messages print.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

#include "tools/po/po_file.h"

namespace mivota::po {

// `text` in quotes, with ", \ and control bytes escaped and other bytes as they are.
inline std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// "@LINE", "obsolete" when it is, then each comment, flag and field present, in the order of the
// text: #"translator" #."extracted" #:"reference" #,"flag" |msgctxt"..." |msgid"..."
// |msgid_plural"..." msgctxt"..." msgid"..." msgid_plural"..." msgstr[0]"..." msgstr"...". The
// msgstr of a plural entry shows only when it is not empty.
inline std::string Describe(const PoEntry& entry) {
  std::string out = "@" + std::to_string(entry.line);
  const auto add = [&out](std::string_view name, std::string_view value) {
    out.append(" ").append(name).append(Quoted(value));
  };
  if (entry.obsolete) out += " obsolete";
  for (const std::string& comment : entry.translator_comments) add("#", comment);
  for (const std::string& comment : entry.extracted_comments) add("#.", comment);
  for (const std::string& reference : entry.references) add("#:", reference);
  for (const std::string& flag : entry.flags) add("#,", flag);
  if (entry.previous_msgctxt) add("|msgctxt", *entry.previous_msgctxt);
  if (entry.previous_msgid) add("|msgid", *entry.previous_msgid);
  if (entry.previous_msgid_plural) add("|msgid_plural", *entry.previous_msgid_plural);
  if (entry.msgctxt) add("msgctxt", *entry.msgctxt);
  add("msgid", entry.msgid);
  if (entry.msgid_plural) add("msgid_plural", *entry.msgid_plural);
  for (std::size_t i = 0; i < entry.msgstr_plural.size(); ++i) {
    add("msgstr[" + std::to_string(i) + "]", entry.msgstr_plural[i]);
  }
  if (!entry.msgid_plural || !entry.msgstr.empty()) add("msgstr", entry.msgstr);
  return out;
}

// One line for each entry, the header's first ("header @1 ...").
inline std::string Describe(const PoFile& file) {
  std::string out;
  if (file.header) out += "header " + Describe(*file.header) + "\n";
  for (const PoEntry& entry : file.entries) out += Describe(entry) + "\n";
  return out;
}

inline void PrintTo(const PoEntry& entry, std::ostream* os) { *os << Describe(entry); }
inline void PrintTo(const PoFile& file, std::ostream* os) { *os << "\n" << Describe(file); }

}  // namespace mivota::po
