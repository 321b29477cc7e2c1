// The writer of PO text (see po_file.h). Its layout and wrapping are those of gettext's tools,
// so that a file that went through them and back differs little from ours: a line breaks where
// the text has a run of spaces, as they break it. Their line breaking breaks in more places,
// which ours leaves alone: after a hyphen, a slash and other punctuation, between two of the
// signs % and \, and around the directives of an entry flagged c-format.
#include <unordered_set>

#include "tools/po/po_file.h"
#include "tools/po/po_syntax.h"

namespace mivota::po {
namespace {

constexpr std::size_t kPageWidth = 79;

// The columns `text` takes: one for each UTF-8 character (wide ones are not told apart).
std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

void AppendEscaped(std::string& out, char c) {
  for (std::size_t i = 0; i < kWrittenEscapes; ++i) {
    if (kSimpleEscapes[i].byte == c) {
      out += '\\';
      out += kSimpleEscapes[i].letter;
      return;
    }
  }
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) {
    // Three digits always, so that a digit after it is no part of it.
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
    return;
  }
  out += c;
}

// Whether a line may break before portion[i]: after a run of spaces that follows some text, as
// gettext's tools break, unless what follows the spaces may not begin a line (a closing bracket
// or punctuation) or what precedes them may not end one (an opening bracket or an inverted
// question or exclamation mark).
bool MayBreakBefore(std::string_view portion, std::size_t i) {
  if (i == 0 || portion[i - 1] != ' ' || portion[i] == ' ' || portion[i] == '\n') return false;
  if (std::string_view("!),-./:;?]|}").find(portion[i]) != std::string_view::npos) return false;
  std::size_t spaces = i - 1;
  while (spaces > 0 && portion[spaces - 1] == ' ') --spaces;
  if (spaces == 0) return false;
  const std::string_view before = portion.substr(0, spaces);
  return std::string_view("([{").find(before.back()) == std::string_view::npos &&
         !before.ends_with("\xC2\xBF") && !before.ends_with("\xC2\xA1");
}

// The escaped lines of `portion` (a piece of a string with no LF but maybe at its end), filled
// the way gettext's tools fill them: what lies between two places to break goes on the line
// when the line with it and its closing quote ends within kPageWidth columns, or when the line
// is still empty; else it begins the next line. The text of the first line begins in column
// `column`, that of the others in `next_column`.
std::vector<std::string> Wrap(std::string_view portion, std::size_t column, std::size_t next_column,
                              bool wrap) {
  std::vector<std::string> lines(1);
  std::string piece;
  const auto place = [&] {
    const std::size_t width = Columns(piece);
    if (!lines.back().empty() && column + width + 1 > kPageWidth) {
      lines.emplace_back();
      column = next_column;
    }
    lines.back() += piece;
    column += width;
    piece.clear();
  };
  for (std::size_t i = 0; i < portion.size(); ++i) {
    if (wrap && MayBreakBefore(portion, i)) place();
    AppendEscaped(piece, portion[i]);
  }
  place();
  return lines;
}

// `keyword` and `value` after `marks` ("#~ ", "#| "...). One line when the value fits on it, or
// cannot break and has no LF but at its end; else `keyword ""` and a line for each piece.
void WriteString(std::string& out, std::string_view marks, std::string_view keyword,
                 std::string_view value, bool wrap) {
  std::vector<std::string_view> portions;
  std::size_t start = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\n') {
      portions.push_back(value.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < value.size() || portions.empty()) portions.push_back(value.substr(start));
  const std::size_t next_column = marks.size() + 1;
  if (portions.size() == 1) {
    const std::size_t column = marks.size() + keyword.size() + 2;
    const std::vector<std::string> lines = Wrap(portions.front(), column, next_column, wrap);
    if (lines.size() == 1) {
      out.append(marks).append(keyword).append(" \"").append(lines.front()).append("\"\n");
      return;
    }
  }
  out.append(marks).append(keyword).append(" \"\"\n");
  for (const std::string_view portion : portions) {
    for (const std::string& line : Wrap(portion, next_column, next_column, wrap)) {
      out.append(marks).append("\"").append(line).append("\"\n");
    }
  }
}

void WriteComments(std::string& out, std::string_view mark, const TextList& comments) {
  for (const std::string_view comment : comments) {
    out.append(mark);
    if (!comment.empty()) out.append(" ").append(comment);
    out += '\n';
  }
}

// Ends a line of references or flags. A backslash there would join the next line to it, so a
// space, which the reader drops, goes after it.
void EndList(std::string& out) {
  if (out.ends_with('\\')) out += ' ';
  out += '\n';
}

void WriteEntry(std::string& out, const PoEntry& entry) {
  WriteComments(out, "#", entry.translator_comments);
  WriteComments(out, std::string{'#', kExtractedMark}, entry.extracted_comments);
  // References as many to a line as fit, each on a line of its own when it is too long.
  std::size_t column = 0;
  for (const std::string_view reference : entry.references) {
    const std::size_t width = Columns(reference);
    if (column > 0 && column + 1 + width > kPageWidth) {
      EndList(out);
      column = 0;
    }
    if (column == 0) {
      out.append({'#', kReferenceMark});
      column = 2;
    }
    out.append(" ").append(reference);
    column += 1 + width;
  }
  if (column > 0) EndList(out);
  if (!entry.flags.empty()) {
    out.append({'#', kFlagMark});
    for (std::size_t i = 0; i < entry.flags.size(); ++i) {
      out.append(i == 0 ? " " : ", ").append(entry.flags[i]);
    }
    EndList(out);
  }

  const bool wrap = !entry.HasFlag("no-wrap");
  const std::string_view previous = entry.obsolete ? "#~| " : "#| ";
  if (entry.previous_msgctxt) WriteString(out, previous, "msgctxt", *entry.previous_msgctxt, wrap);
  if (entry.previous_msgid) WriteString(out, previous, "msgid", *entry.previous_msgid, wrap);
  if (entry.previous_msgid_plural) {
    WriteString(out, previous, "msgid_plural", *entry.previous_msgid_plural, wrap);
  }
  const std::string_view marks = entry.obsolete ? "#~ " : "";
  if (entry.msgctxt) WriteString(out, marks, "msgctxt", *entry.msgctxt, wrap);
  WriteString(out, marks, "msgid", entry.msgid, wrap);
  if (!entry.msgid_plural) {
    WriteString(out, marks, "msgstr", entry.msgstr, wrap);
    return;
  }
  WriteString(out, marks, "msgid_plural", *entry.msgid_plural, wrap);
  for (std::size_t i = 0; i < entry.msgstr_plural.size(); ++i) {
    WriteString(out, marks, "msgstr[" + std::to_string(i) + "]", entry.msgstr_plural[i], wrap);
  }
}

bool Holds(std::string_view text, std::string_view bytes) {
  return text.find_first_of(bytes) != std::string_view::npos;
}

constexpr char kNotInStringBytes[] = {'\0', kContextSeparator};
constexpr std::string_view kNotInString(kNotInStringBytes, 2);
constexpr std::string_view kInComment("\n\0", 2);
constexpr std::string_view kInReference(" \t\r\f\v\n\0", 7);
constexpr std::string_view kInFlag(",\n\0", 3);

// What in `entry` no PO text can hold, or "" when it can be written. A comment ends its line,
// where a CR would be taken for part of the line end, and a backslash would join the next line.
std::string Unwritable(const PoEntry& entry) {
  for (const auto* comments : {&entry.translator_comments, &entry.extracted_comments}) {
    for (const std::string_view comment : *comments) {
      if (Holds(comment, kInComment) || comment.ends_with('\r') || comment.ends_with('\\')) {
        return "a comment with a LF or a NUL byte, or a CR or a backslash at its end";
      }
    }
  }
  for (const std::string_view reference : entry.references) {
    if (reference.empty() || Holds(reference, kInReference)) {
      return "a reference that is empty or holds white space or a NUL byte";
    }
  }
  for (const std::string& flag : entry.flags) {
    if (flag.empty() || Holds(flag, kInFlag) || IsPoSpace(flag.front()) || IsPoSpace(flag.back())) {
      return "a flag that is empty, holds a comma, a LF or a NUL byte, or begins or ends with "
             "white space";
    }
  }
  std::vector<const std::string*> strings = {&entry.msgid, &entry.msgstr};
  for (const auto* string : {&entry.previous_msgctxt, &entry.previous_msgid,
                             &entry.previous_msgid_plural, &entry.msgctxt, &entry.msgid_plural}) {
    if (*string) strings.push_back(&**string);
  }
  for (const std::string& msgstr : entry.msgstr_plural) strings.push_back(&msgstr);
  for (const std::string* string : strings) {
    if (Holds(*string, kNotInString)) return "a NUL or 0x04 byte in a string";
  }
  if (entry.msgid_plural.has_value() == entry.msgstr_plural.empty()) {
    return "a msgid_plural without msgstr[0], or msgstr[N] without msgid_plural";
  }
  if (entry.msgid_plural && !entry.msgstr.empty()) return "a plural entry with a msgstr";
  if ((entry.previous_msgctxt || entry.previous_msgid_plural) && !entry.previous_msgid) {
    return "a previous msgctxt or msgid_plural without a previous msgid";
  }
  return "";
}

// An entry as a message names it.
std::string Named(const PoEntry& entry) {
  std::string name = "the entry msgid \"";
  for (const char c : std::string_view(entry.msgid).substr(0, 40)) AppendEscaped(name, c);
  return name + (entry.msgid.size() > 40 ? "...\"" : "\"");
}

}  // namespace

std::optional<std::string> WritePo(const PoFile& file, std::string& text) {
  std::unordered_set<std::string> keys;
  if (file.header) {
    if (!IsHeaderEntry(*file.header)) {
      return "the header has a msgctxt, a msgid, a msgid_plural or #~";
    }
    if (std::string fault = Unwritable(*file.header); !fault.empty()) {
      return "the header: " + fault;
    }
    keys.insert(EntryKey(*file.header));
  }
  for (const PoEntry& entry : file.entries) {
    if (IsHeaderEntry(entry)) return Named(entry) + ": without msgctxt, it is the header";
    if (!keys.insert(EntryKey(entry)).second) {
      return Named(entry) + ": a second entry with its msgctxt and msgid";
    }
    if (std::string fault = Unwritable(entry); !fault.empty()) return Named(entry) + ": " + fault;
  }

  std::string out;
  if (file.header) WriteEntry(out, *file.header);
  for (const PoEntry& entry : file.entries) {
    if (!out.empty()) out += '\n';
    WriteEntry(out, entry);
  }
  text = std::move(out);
  return std::nullopt;
}

}  // namespace mivota::po
