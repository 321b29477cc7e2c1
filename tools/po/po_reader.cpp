// The reader of PO text (see po_file.h): one pass over the lines, each cut into comments,
// keywords and strings, which a small state machine puts together into entries.
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

#include "tools/po/po_file.h"
#include "tools/po/po_syntax.h"

namespace mivota::po {
namespace {

// The fields in the order an entry has them.
enum class Field {
  kNone,  // no keyword yet
  kPreviousMsgctxt,
  kPreviousMsgid,
  kPreviousMsgidPlural,
  kMsgctxt,
  kMsgid,
  kMsgidPlural,
  kMsgstr,
  kMsgstrN,
};

const char* FieldName(Field field) {
  switch (field) {
    case Field::kNone:
      return "";
    case Field::kPreviousMsgctxt:
      return "#| msgctxt";
    case Field::kPreviousMsgid:
      return "#| msgid";
    case Field::kPreviousMsgidPlural:
      return "#| msgid_plural";
    case Field::kMsgctxt:
      return "msgctxt";
    case Field::kMsgid:
      return "msgid";
    case Field::kMsgidPlural:
      return "msgid_plural";
    case Field::kMsgstr:
      return "msgstr";
    case Field::kMsgstrN:
      return "msgstr[]";
  }
  return "";
}

// What an entry that stops after `field` lacks.
const char* Missing(Field field) {
  switch (field) {
    case Field::kPreviousMsgctxt:
      return "#| msgid";
    case Field::kMsgid:
      return "msgstr";
    case Field::kMsgidPlural:
      return "msgstr[0]";
    default:
      return "msgid";
  }
}

bool IsComplete(Field field) { return field == Field::kMsgstr || field == Field::kMsgstrN; }

bool StartsEntry(Field field) {
  return field == Field::kPreviousMsgctxt || field == Field::kPreviousMsgid ||
         field == Field::kMsgctxt || field == Field::kMsgid;
}

// Whether `next` may follow `last` in an entry (kNone: at its beginning).
bool MayFollow(Field last, Field next) {
  switch (next) {
    case Field::kPreviousMsgctxt:
      return last == Field::kNone;
    case Field::kPreviousMsgid:
      return last == Field::kNone || last == Field::kPreviousMsgctxt;
    case Field::kPreviousMsgidPlural:
      return last == Field::kPreviousMsgid;
    case Field::kMsgctxt:
      return last == Field::kNone || last == Field::kPreviousMsgid ||
             last == Field::kPreviousMsgidPlural;
    case Field::kMsgid:
      return last == Field::kNone || last == Field::kPreviousMsgid ||
             last == Field::kPreviousMsgidPlural || last == Field::kMsgctxt;
    case Field::kMsgidPlural:
    case Field::kMsgstr:
      return last == Field::kMsgid;
    case Field::kMsgstrN:
      return last == Field::kMsgidPlural || last == Field::kMsgstrN;
    case Field::kNone:
      break;
  }
  return false;
}

bool IsKeywordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsKeywordChar(char c) { return IsKeywordStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number of bytes as a message shows it: in mebibytes where it is a whole number of them.
std::string Size(std::size_t bytes) {
  constexpr std::size_t kMiB = 1 << 20;
  return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                           : std::to_string(bytes) + " bytes";
}

// A byte as an error message shows it.
std::string Shown(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte > ' ' && byte < 0x7F) return std::string(1, c);
  static const char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[byte >> 4] + kHex[byte & 15];
}

// The text of a translator or extracted comment: what follows its mark, less one space.
std::string CommentText(std::string_view rest) {
  if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return std::string(rest);
}

// The marks a line begins with: "#|" (previous fields), "#~" (obsolete) or "#~|" (both).
struct Marks {
  bool obsolete = false;
  bool previous = false;
};

// A digest of what makes an entry the one it is (EntryKey): SHA-256, its first 128 bits.
struct KeyDigest {
  std::uint64_t high = 0, low = 0;
  friend bool operator==(const KeyDigest&, const KeyDigest&) = default;
};
struct KeyDigestHash {
  std::size_t operator()(const KeyDigest& digest) const {
    return static_cast<std::size_t>(digest.low);
  }
};

KeyDigest DigestOf(std::string_view key) {
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (sha256 == nullptr || EVP_Digest(key.data(), key.size(), md, &size, sha256, nullptr) != 1) {
    throw std::bad_alloc();
  }
  KeyDigest digest;
  for (int i = 0; i < 8; ++i) {
    digest.high = digest.high << 8 | md[i];
    digest.low = digest.low << 8 | md[8 + i];
  }
  return digest;
}

}  // namespace

class PoReader::Reader {
 public:
  Reader(EntrySink sink, std::size_t longest_line)
      : sink_(std::move(sink)), longest_line_(longest_line) {}
  bool Feed(std::string_view piece);
  bool Finish();
  const std::optional<PoError>& error() const { return error_; }

 private:
  bool Physical(std::string_view line, bool more);
  bool Joined(std::string_view line);
  bool Line(std::string_view line);
  bool Comment(std::string_view comment, std::size_t column);
  bool Keyword(std::string_view line, std::size_t& pos, Marks marks);
  bool String(std::string_view line, std::size_t& pos, Marks marks);
  bool Escape(std::string_view line, std::size_t& pos, std::string& out);
  bool FieldDone();
  bool StartEntry();
  bool EndEntry();
  bool FailMissing();
  std::string FieldShown() const;
  bool Fail(std::size_t column, std::string message) {
    error_ = PoError{line_no_, column, std::move(message)};
    return false;
  }

  EntrySink sink_;
  std::size_t longest_line_;
  // The text as it comes: whether its byte order mark was looked for, and the line not yet whole
  // (with the lines a backslash joins to it, each without its line end) and its first line's
  // number; `joining`: it ends in a backslash that joins the next line, if one comes.
  bool begun_ = false;
  std::string head_;  // the first bytes, until they show whether a byte order mark is there
  std::string pending_;
  std::size_t pending_line_ = 1, next_line_ = 1;
  bool joining_ = false;

  std::size_t line_no_ = 0;
  std::optional<PoError> error_;
  PoEntry entry_;               // the entry being read
  bool started_ = false;        // whether `entry_` has a comment or a keyword
  Field field_ = Field::kNone;  // the last keyword of `entry_`
  Marks field_marks_;
  std::size_t field_line_ = 0, field_column_ = 0;
  bool field_has_string_ = false;
  std::string* target_ = nullptr;  // where the strings of the field go
  // Of each entry read, a digest of its msgctxt and msgid and its first line.
  std::unordered_map<KeyDigest, std::size_t, KeyDigestHash> line_of_key_;
};

bool PoReader::Reader::Feed(std::string_view piece) {
  if (error_) return false;
  if (!begun_) {
    // A UTF-8 byte order mark is no part of the text.
    head_.append(piece);
    if (head_.size() < 3 && std::string_view("\xEF\xBB\xBF").starts_with(head_)) return true;
    begun_ = true;
    std::string head = std::move(head_);
    head_ = std::string();
    std::string_view rest = head;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    return Feed(rest);
  }
  while (!piece.empty()) {
    // A line that a backslash ended goes on with the next one, now that there is one.
    if (joining_) {
      joining_ = false;
      pending_.pop_back();
    }
    const std::size_t lf = piece.find('\n');
    const std::string_view bytes = piece.substr(0, std::min(lf, piece.size()));
    if (const void* nul = std::memchr(bytes.data(), '\0', bytes.size())) {
      line_no_ = pending_line_;
      return Fail(pending_.size() + (static_cast<const char*>(nul) - bytes.data()) + 1,
                  "a NUL byte");
    }
    if (bytes.size() > longest_line_ - pending_.size()) {
      line_no_ = pending_line_;
      return Fail(longest_line_ + 1, "a line longer than " + Size(longest_line_));
    }
    // Grown by half again, but never beyond the longest line (a string's own growth may double
    // past the room asked for): while it moves, the old and the new room are at most twice it.
    if (pending_.size() + bytes.size() > pending_.capacity()) {
      std::string grown;
      grown.reserve(std::min(std::max(pending_.capacity() / 2 * 3, pending_.size() + bytes.size()),
                             std::max(longest_line_, pending_.size() + bytes.size())));
      grown.append(pending_);
      pending_.swap(grown);
    }
    pending_.append(bytes);
    if (lf == std::string_view::npos) return true;
    piece.remove_prefix(lf + 1);
    ++next_line_;
    if (pending_.ends_with('\r')) pending_.pop_back();
    if (pending_.ends_with('\\')) {
      joining_ = true;
      continue;
    }
    line_no_ = pending_line_;
    pending_line_ = next_line_;
    const bool read = Line(pending_);
    pending_.clear();
    if (!read) return false;
  }
  return true;
}

bool PoReader::Reader::Finish() {
  if (error_) return false;
  if (!begun_) {
    begun_ = true;
    std::string head = std::move(head_);
    if (!Feed(head)) return false;
  }
  // The last line, without its line end; one that a backslash ended joins nothing.
  if (!pending_.empty() || joining_) {
    line_no_ = pending_line_;
    if (pending_.ends_with('\r') && !joining_) pending_.pop_back();
    if (!Line(pending_)) return false;
    pending_.clear();
  }
  if (field_ != Field::kNone) {
    if (!FieldDone() || !(IsComplete(field_) ? EndEntry() : FailMissing())) return false;
  }
  return true;
}

bool PoReader::Reader::Line(std::string_view line) {
  Marks marks;
  std::size_t pos = 0;
  bool first = true;  // "#~" and "#|" are marks only where the line begins
  while (true) {
    while (pos < line.size() && IsPoSpace(line[pos])) ++pos;
    if (pos == line.size()) return true;
    const char c = line[pos];
    const char next = pos + 1 < line.size() ? line[pos + 1] : '\0';
    if (c == '#' && first && (next == '~' || next == '|')) {
      pos += 2;
      marks.obsolete = next == '~';
      marks.previous = next == '|';
      if (marks.obsolete && pos < line.size() && line[pos] == '|') {
        marks.previous = true;
        ++pos;
      }
      first = false;
      continue;
    }
    first = false;
    if (c == '#') return Comment(line.substr(pos), pos + 1);
    if (c == '"') {
      if (!String(line, pos, marks)) return false;
    } else if (IsKeywordStart(c)) {
      if (!Keyword(line, pos, marks)) return false;
    } else {
      return Fail(pos + 1, "unexpected " + Shown(c));
    }
  }
}

// Begins an entry with a comment or a keyword, ending the one before when it is complete.
bool PoReader::Reader::StartEntry() {
  if (field_ != Field::kNone) {
    if (!IsComplete(field_)) return FailMissing();
    if (!EndEntry()) return false;
  }
  if (!started_) entry_.line = line_no_;
  started_ = true;
  return true;
}

bool PoReader::Reader::Comment(std::string_view comment, std::size_t column) {
  // CRs at the end belong to the line end, as the one before its LF does.
  while (comment.ends_with('\r')) comment.remove_suffix(1);
  // A backslash before them, or at the end of the file, that joined no line: no comment written
  // again can end in it, since there a backslash joins the next line.
  if (comment.ends_with('\\'))
    return Fail(column + comment.size() - 1, "a backslash that ends a comment");
  const char mark = comment.size() > 1 ? comment[1] : ' ';
  if (mark == '~' || mark == '|') {
    // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) of "literal" + a temporary.
    std::string marked = "#";
    marked += mark;
    return Fail(column, marked + " within a line");
  }
  if (!FieldDone() || !StartEntry()) return false;
  std::string_view rest = comment.substr(std::min<std::size_t>(2, comment.size()));
  if (mark == kExtractedMark) {
    entry_.extracted_comments.push_back(CommentText(rest));
  } else if (mark == kReferenceMark || mark == kFlagMark) {
    // References end at white space, flags at commas, without the white space around them.
    std::size_t i = 0;
    while (i < rest.size()) {
      while (i < rest.size() && IsPoSpace(rest[i])) ++i;
      std::size_t end = i;
      if (mark == kReferenceMark) {
        while (end < rest.size() && !IsPoSpace(rest[end])) ++end;
      } else {
        end = std::min(rest.find(',', i), rest.size());
      }
      std::size_t last = end;
      while (last > i && IsPoSpace(rest[last - 1])) --last;
      if (last > i) {
        if (mark == kReferenceMark) {
          entry_.references.push_back(rest.substr(i, last - i));
        } else {
          entry_.flags.emplace_back(rest.substr(i, last - i));
        }
      }
      i = end + 1;
    }
  } else {
    entry_.translator_comments.push_back(CommentText(comment.substr(1)));
  }
  return true;
}

bool PoReader::Reader::Keyword(std::string_view line, std::size_t& pos, Marks marks) {
  const std::size_t column = pos + 1;
  const std::size_t start = pos;
  while (pos < line.size() && IsKeywordChar(line[pos])) ++pos;
  const std::string_view name = line.substr(start, pos - start);
  std::optional<std::size_t> index;
  if (pos < line.size() && line[pos] == '[') {
    std::size_t i = pos + 1, value = 0;
    while (i < line.size() && IsDigit(line[i])) {
      value = value < 1'000'000'000 ? value * 10 + (line[i] - '0') : value;
      ++i;
    }
    if (i == pos + 1 || i == line.size() || line[i] != ']') {
      return Fail(column, "bad index after \"" + std::string(name) + "\"");
    }
    index = value;
    pos = i + 1;
  }
  // The keyword as the line has it, for the messages.
  const std::string shown =
      (marks.previous ? "#| " : "") + std::string(line.substr(start, pos - start));
  Field field = Field::kNone;
  if (name == "msgctxt" && !index) {
    field = marks.previous ? Field::kPreviousMsgctxt : Field::kMsgctxt;
  } else if (name == "msgid" && !index) {
    field = marks.previous ? Field::kPreviousMsgid : Field::kMsgid;
  } else if (name == "msgid_plural" && !index) {
    field = marks.previous ? Field::kPreviousMsgidPlural : Field::kMsgidPlural;
  } else if (name == "msgstr" && !marks.previous) {
    field = index ? Field::kMsgstrN : Field::kMsgstr;
  } else {
    return Fail(column, "unknown keyword \"" + shown + "\"");
  }
  if (!FieldDone()) return false;

  if (StartsEntry(field) && (field_ == Field::kNone || IsComplete(field_))) {
    if (!StartEntry()) return false;
    entry_.obsolete = marks.obsolete;
  } else if (!MayFollow(field_, field)) {
    if (StartsEntry(field)) return FailMissing();
    if (field == Field::kPreviousMsgidPlural) {
      if (field_ == Field::kNone || field_ == Field::kPreviousMsgctxt || IsComplete(field_)) {
        return Fail(column, shown + " without #| msgid");
      }
    } else if (field_ < Field::kMsgid) {
      return Fail(column, shown + " without msgid");
    } else if (field_ == Field::kMsgid) {
      return Fail(column, shown + " without msgid_plural");
    } else if (field_ == Field::kMsgidPlural && field == Field::kMsgstr) {
      return Fail(column, shown + " in a plural entry");
    }
    return Fail(column, shown + " after " + FieldShown());
  }
  if (marks.obsolete != entry_.obsolete) {
    return Fail(column, entry_.obsolete ? "a line without #~ in an obsolete entry"
                                        : "a line with #~ in an entry that is not obsolete");
  }

  switch (field) {
    case Field::kPreviousMsgctxt:
      target_ = &entry_.previous_msgctxt.emplace();
      break;
    case Field::kPreviousMsgid:
      target_ = &entry_.previous_msgid.emplace();
      break;
    case Field::kPreviousMsgidPlural:
      target_ = &entry_.previous_msgid_plural.emplace();
      break;
    case Field::kMsgctxt:
      target_ = &entry_.msgctxt.emplace();
      break;
    case Field::kMsgid:
      target_ = &entry_.msgid;
      break;
    case Field::kMsgidPlural:
      target_ = &entry_.msgid_plural.emplace();
      break;
    case Field::kMsgstr:
      target_ = &entry_.msgstr;
      break;
    case Field::kMsgstrN:
      if (*index != entry_.msgstr_plural.size()) {
        return Fail(column, "msgstr[" + std::to_string(*index) + "] where msgstr[" +
                                std::to_string(entry_.msgstr_plural.size()) + "] is due");
      }
      target_ = &entry_.msgstr_plural.emplace_back();
      break;
    case Field::kNone:
      break;
  }
  const PoPlace place{line_no_, column};
  if (field == Field::kMsgctxt) entry_.msgctxt_at = place;
  if (field == Field::kMsgid) entry_.msgid_at = place;
  if (field == Field::kMsgstr || (field == Field::kMsgstrN && *index == 0)) {
    entry_.msgstr_at = place;
  }
  field_ = field;
  field_marks_ = marks;
  field_line_ = line_no_;
  field_column_ = column;
  field_has_string_ = false;
  return true;
}

bool PoReader::Reader::String(std::string_view line, std::size_t& pos, Marks marks) {
  const std::size_t column = pos + 1;
  if (field_ == Field::kNone) return Fail(column, "a string without a keyword");
  if (marks.obsolete != field_marks_.obsolete) {
    return Fail(column, "a string that continues " + FieldShown() +
                            (marks.obsolete ? " with #~" : " without #~"));
  }
  if (marks.previous != field_marks_.previous) {
    return Fail(column, "a string that continues " + FieldShown() +
                            (marks.previous ? " with #|" : " without #|"));
  }
  ++pos;
  std::string& out = *target_;
  while (true) {
    const std::size_t end = line.find_first_of("\"\\", pos);
    if (end == std::string_view::npos) return Fail(column, "unterminated string");
    const std::string_view raw = line.substr(pos, end - pos);
    if (const std::size_t eot = raw.find(kContextSeparator); eot != std::string_view::npos) {
      return Fail(pos + eot + 1, kContextSeparatorInString);
    }
    out.append(raw);
    pos = end;
    if (line[pos] == '"') break;
    if (!Escape(line, pos, out)) return false;
  }
  ++pos;
  field_has_string_ = true;
  return true;
}

// Reads the escape at line[pos] (a backslash) and appends its byte to `out`.
bool PoReader::Reader::Escape(std::string_view line, std::size_t& pos, std::string& out) {
  const std::size_t column = pos + 1;
  if (++pos == line.size()) return Fail(column, "unterminated string");
  const char letter = line[pos];
  for (const SimpleEscape& escape : kSimpleEscapes) {
    if (escape.letter == letter) {
      out += escape.byte;
      ++pos;
      return true;
    }
  }
  unsigned value = 0;
  const std::size_t start = pos;
  if (letter >= '0' && letter <= '7') {
    while (pos < line.size() && pos < start + 3 && line[pos] >= '0' && line[pos] <= '7') {
      value = value * 8 + (line[pos++] - '0');
    }
  } else if (letter == 'x') {
    // As many hex digits as follow: "\x41B" is one escape, and no byte.
    while (++pos < line.size() && HexValue(line[pos]) >= 0) {
      value = value < 0x1000 ? value * 16 + HexValue(line[pos]) : value;
    }
    if (pos == start + 1) return Fail(column, "\\x without a hex digit");
  } else {
    return Fail(column, "unknown escape \\" + Shown(letter));
  }
  std::string escape = "\\";  // appended to, as above
  escape += line.substr(start, pos - start);
  if (value > 0xFF) return Fail(column, "escape " + escape + " is beyond a byte");
  if (value == 0) return Fail(column, "escape " + escape + " of a NUL byte");
  if (value == kContextSeparator) return Fail(column, kContextSeparatorInString);
  out += static_cast<char>(value);
  return true;
}

// The name of the field `field_`, its index included.
std::string PoReader::Reader::FieldShown() const {
  if (field_ != Field::kMsgstrN) return FieldName(field_);
  return "msgstr[" + std::to_string(entry_.msgstr_plural.size() - 1) + "]";
}

// Whether the field before the next comment, keyword or the end has its string.
bool PoReader::Reader::FieldDone() {
  if (field_ == Field::kNone || field_has_string_) return true;
  error_ = PoError{field_line_, field_column_, FieldShown() + " without a string"};
  return false;
}

// The error of an entry that stops after `field_`.
bool PoReader::Reader::FailMissing() {
  error_ = PoError{field_line_, field_column_, FieldShown() + " without " + Missing(field_)};
  return false;
}

// Ends the complete entry `entry_` and hands it on.
bool PoReader::Reader::EndEntry() {
  const auto [where, added] = line_of_key_.emplace(DigestOf(EntryKey(entry_)), entry_.line);
  if (!added) {
    error_ =
        PoError{entry_.line, 0,
                "the same msgctxt and msgid as the entry of line " + std::to_string(where->second)};
    return false;
  }
  // Without the room its lists of comments grew by: an entry may have many.
  entry_.translator_comments.shrink_to_fit();
  entry_.extracted_comments.shrink_to_fit();
  entry_.references.shrink_to_fit();
  sink_(std::move(entry_));
  entry_ = PoEntry{};
  started_ = false;
  field_ = Field::kNone;
  target_ = nullptr;
  return true;
}

PoReader::PoReader(EntrySink sink, std::size_t longest_line)
    : reader_(std::make_unique<Reader>(std::move(sink), longest_line)) {}
PoReader::~PoReader() = default;
bool PoReader::Feed(std::string_view piece) { return reader_->Feed(piece); }
bool PoReader::Finish() { return reader_->Finish(); }
const std::optional<PoError>& PoReader::error() const { return reader_->error(); }

void AddEntry(PoFile& file, PoEntry&& entry) {
  if (IsHeaderEntry(entry)) {
    file.header = std::move(entry);
  } else {
    file.entries.push_back(std::move(entry));
  }
}

std::optional<PoError> ReadPo(std::string_view text, PoFile& file) {
  file = PoFile{};
  PoFile read;
  PoReader reader([&read](PoEntry&& entry) { AddEntry(read, std::move(entry)); });
  if (!reader.Feed(text) || !reader.Finish()) return reader.error();
  file = std::move(read);
  return std::nullopt;
}

}  // namespace mivota::po
