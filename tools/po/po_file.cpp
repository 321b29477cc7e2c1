// The model of a PO file: comparing entries, the header's fields and finding entries.
#include <algorithm>
#include <tuple>

#include "tools/po/po_file.h"

namespace mivota::po {
namespace {

// Gives entries their equality, packs and unpacks the texts of a TextList, and reads, sets and
// looks up what a PoFile holds. HeaderField and SetHeaderField both find their line through
// FindField, whose offsets hold only until the header's msgstr changes; HeaderCharset builds on
// HeaderField. The lookups scan the entries in order and return pointers into the PoFile, which
// adding entries may invalidate. Content ties the members that equality compares, leaving out
// `line` and the keyword places, so a new member of PoEntry counts only once it is added here.
auto Content(const PoEntry& e) {
  return std::tie(e.translator_comments, e.extracted_comments, e.references, e.flags,
                  e.previous_msgctxt, e.previous_msgid, e.previous_msgid_plural, e.msgctxt, e.msgid,
                  e.msgid_plural, e.msgstr, e.msgstr_plural, e.obsolete);
}

struct FieldLine {
  std::size_t begin = 0, end = 0;  // the line within the header's msgstr, without its LF
  std::size_t value = 0;           // where the value begins
};

// The line of the first field called `name` in `fields`, a header's msgstr.
std::optional<FieldLine> FindField(std::string_view fields, std::string_view name) {
  std::size_t begin = 0;
  while (begin < fields.size()) {
    const std::size_t end = std::min(fields.find('\n', begin), fields.size());
    const std::string_view line = fields.substr(begin, end - begin);
    // The size test keeps line[name.size()] in range, and the colon stops "Content" from matching
    // "Content-Type: ...".
    if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ':') {
      std::size_t value = begin + name.size() + 1;
      while (value < end && (fields[value] == ' ' || fields[value] == '\t')) ++value;
      return FieldLine{begin, end, value};
    }
    begin = end + 1;
  }
  return std::nullopt;
}

}  // namespace

void TextList::push_back(std::string_view text) {
  // Seven bits a turn, low first, the high bit saying that more follow: length 300 becomes 0xAC
  // 0x02. An empty text still writes one zero byte, so it keeps its place in the list.
  for (std::size_t length = text.size();; length >>= 7) {
    const auto group = static_cast<unsigned char>(length & 0x7F);
    if (length < 0x80) {
      bytes_ += static_cast<char>(group);
      break;
    }
    bytes_ += static_cast<char>(group | 0x80);
  }
  bytes_.append(text);
  ++size_;
}

// The view points into the list's own block, so a later push_back may leave it dangling. The end
// iterator must not be dereferenced.
std::string_view TextList::Iterator::operator*() const {
  std::size_t length = 0;
  const char* at = at_;
  for (int shift = 0;; shift += 7) {
    const auto group = static_cast<unsigned char>(*at++);
    length |= static_cast<std::size_t>(group & 0x7F) << shift;
    if ((group & 0x80) == 0) break;
  }
  return {at, length};
}

TextList::Iterator& TextList::Iterator::operator++() {
  const std::string_view text = **this;
  // The next text's length begins right where this text ends; after the last one that is end().
  at_ = text.data() + text.size();
  return *this;
}

bool PoEntry::HasFlag(std::string_view flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

bool operator==(const PoEntry& a, const PoEntry& b) { return Content(a) == Content(b); }

std::optional<std::string> HeaderField(const PoFile& file, std::string_view name) {
  if (!file.header) return std::nullopt;
  const std::string& fields = file.header->msgstr;
  const std::optional<FieldLine> field = FindField(fields, name);
  if (!field) return std::nullopt;
  return fields.substr(field->value, field->end - field->value);
}

void SetHeaderField(PoFile& file, std::string_view name, std::string_view value) {
  if (!file.header) file.header.emplace();
  std::string& fields = file.header->msgstr;
  const std::string line = std::string(name) + ": " + std::string(value);
  if (const std::optional<FieldLine> field = FindField(fields, name)) {
    // The range stops before the LF, so the line end stays and the neighbouring fields are
    // untouched.
    fields.replace(field->begin, field->end - field->begin, line);
    return;
  }
  // Without this LF the new field would run on into the value of the last one.
  if (!fields.empty() && fields.back() != '\n') fields += '\n';
  fields += line + "\n";
}

std::optional<std::string> HeaderCharset(const PoFile& file) {
  const std::optional<std::string> type = HeaderField(file, "Content-Type");
  if (!type) return std::nullopt;
  const std::size_t at = type->find("charset=");
  if (at == std::string::npos) return std::nullopt;
  const std::string charset = type->substr(at + 8);
  // With no delimiter the find gives npos and substr keeps everything.
  return charset.substr(0, charset.find_first_of("; \t"));
}

const PoEntry* FindEntry(const PoFile& file, const std::optional<std::string>& msgctxt,
                         std::string_view msgid) {
  // The header is held apart from `entries`, so the loop below would miss it.
  if (file.header && !msgctxt && msgid.empty()) return &*file.header;
  for (const PoEntry& entry : file.entries) {
    if (entry.msgctxt == msgctxt && entry.msgid == msgid) return &entry;
  }
  return nullptr;
}

std::vector<const PoEntry*> EntriesWithContext(const PoFile& file, std::string_view msgctxt) {
  std::vector<const PoEntry*> found;
  for (const PoEntry& entry : file.entries) {
    // An entry without msgctxt never matches, not even an empty `msgctxt`.
    if (entry.msgctxt == msgctxt) found.push_back(&entry);
  }
  return found;
}

}  // namespace mivota::po
