// Test support for the PO files: a one-line description of each entry, which the tables of cases
// compare and the failure messages print, random files, and where gettext's tools are.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/po/po_file.h"

namespace mivota::po {

// The path of the program `name` on PATH, or "" when there is none.
inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const std::size_t colon = std::min(dirs.find(':'), dirs.size());
    const std::string candidate = std::string(dirs.substr(0, colon)) + "/" + name;
    if (colon > 0 && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    dirs.remove_prefix(std::min(colon + 1, dirs.size()));
  }
  return "";
}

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
  for (const std::string_view comment : entry.translator_comments) add("#", comment);
  for (const std::string_view comment : entry.extracted_comments) add("#.", comment);
  for (const std::string_view reference : entry.references) add("#:", reference);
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

// Characters (as UTF-8) whose line breaks the writer places as gettext's tools place them.
inline const std::vector<std::string>& WrapAlphabet() {
  static const std::vector<std::string> alphabet = {
      "a", "b", "e",  "k",  "o",  "s",        "z",
      "Q", "0", "7",  " ",  " ",  " ",        " ",
      " ", " ", "\n", "\t", "\"", "\xC3\xA9", "\xE2\x94\x80",
      "'", "*", "="};
  return alphabet;
}

// Those and the other ASCII characters, control bytes among them (but 0x04, which no PO string
// holds), and some more of UTF-8.
inline const std::vector<std::string>& AnyAlphabet() {
  static const std::vector<std::string> alphabet = [] {
    std::vector<std::string> chars = WrapAlphabet();
    for (const char* more : {"%", "\\"}) chars.emplace_back(more);
    for (int c = 1; c < 0x80; ++c) {
      if (c != 4) chars.emplace_back(1, static_cast<char>(c));
    }
    for (const char* more : {"\xC2\xBF", "\xC2\xA1", "\xE2\x80\x94", "\xC3\x84"}) {
      chars.emplace_back(more);
    }
    return chars;
  }();
  return alphabet;
}

// How a random file may be laid out.
enum class Layout {
  kAny,
  // As gettext's tools would write it again: a header that names UTF-8 and at least one entry,
  // known flags in their order (fuzzy only on a translated entry, no c-format, whose directives
  // they keep unbroken), no reference twice, obsolete entries last and translated.
  kGettext,
};

// Random PO files for the round trips, each the same for the same seed.
class RandomPo {
 public:
  RandomPo(unsigned seed, const std::vector<std::string>& alphabet, Layout layout)
      : random_(seed), alphabet_(alphabet), canonical_(layout == Layout::kGettext) {}

  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  bool OneIn(std::size_t n) { return Below(n) == 0; }

  // Mostly short, sometimes long enough to wrap a few times.
  std::string Text() {
    const std::size_t length = OneIn(3) ? Below(8) : OneIn(2) ? Below(90) : Below(260);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet_[Below(alphabet_.size())];
    return text;
  }
  // No line break, and no backslash at the end to join the next line.
  std::string CommentText() {
    std::string text = Text();
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
    if (text.ends_with('\\')) text += '.';
    return text;
  }
  std::string Word() {
    static constexpr std::string_view kChars = "abcxyz019/._-:";
    std::string word;
    for (std::size_t n = 1 + Below(12); n > 0; --n) word += kChars[Below(kChars.size())];
    return word;
  }

  PoEntry Entry(bool obsolete) {
    PoEntry entry;
    for (std::size_t n = OneIn(3) ? Below(3) + 1 : 0; n > 0; --n) {
      entry.translator_comments.push_back(CommentText());
    }
    for (std::size_t n = OneIn(3) ? Below(3) + 1 : 0; n > 0; --n) {
      entry.extracted_comments.push_back(CommentText());
    }
    for (std::size_t n = OneIn(2) ? Below(4) + 1 : 0; n > 0; --n) {
      entry.references.push_back("r" + Word() + ":" + std::to_string(++references_));
    }
    if (canonical_) {
      if (OneIn(3)) entry.flags.push_back("fuzzy");
      if (OneIn(4)) entry.flags.push_back("no-c-format");
      if (OneIn(8)) entry.flags.push_back("no-wrap");
    } else {
      for (std::size_t n = OneIn(3) ? Below(3) + 1 : 0; n > 0; --n) {
        entry.flags.push_back(OneIn(4) ? "range: 1..5" : Word());
      }
    }
    if (OneIn(4)) {
      entry.previous_msgid = Text();
      if (OneIn(2)) entry.previous_msgctxt = Text();
      if (OneIn(4)) entry.previous_msgid_plural = Text();
    }
    if (OneIn(3)) entry.msgctxt = Text();
    entry.msgid = Text();
    if (OneIn(5)) {
      entry.msgid_plural = Text();
      for (std::size_t n = Below(3) + 1; n > 0; --n) entry.msgstr_plural.push_back(Text());
    } else {
      entry.msgstr = Text();
    }
    std::string& translation = entry.msgid_plural ? entry.msgstr_plural[0] : entry.msgstr;
    if (canonical_ && translation.empty() && obsolete) translation = "x";
    if (canonical_ && translation.empty()) std::erase(entry.flags, "fuzzy");
    entry.obsolete = obsolete;
    return entry;
  }

  PoFile File() {
    PoFile file;
    if (canonical_ || OneIn(2)) {
      file.header.emplace();
      file.header->msgstr = "Content-Type: text/plain; charset=UTF-8\n";
      if (OneIn(2)) file.header->translator_comments.push_back(CommentText());
      if (OneIn(2)) file.header->flags.push_back("fuzzy");
      for (std::size_t n = Below(3); n > 0; --n) SetHeaderField(file, "X-" + Word(), Word());
    }
    std::set<std::pair<std::optional<std::string>, std::string>> keys;
    const std::size_t entries = canonical_ ? 1 + Below(11) : Below(12);
    for (std::size_t i = 0; i < entries; ++i) {
      const bool obsolete = canonical_ ? i >= entries - entries / 4 : OneIn(5);
      PoEntry entry = Entry(obsolete);
      if (!entry.msgctxt && entry.msgid.empty()) entry.msgid = "x";
      if (keys.emplace(entry.msgctxt, entry.msgid).second) file.entries.push_back(std::move(entry));
    }
    return file;
  }

 private:
  std::mt19937 random_;
  const std::vector<std::string>& alphabet_;
  bool canonical_;
  std::size_t references_ = 0;
};

}  // namespace mivota::po
