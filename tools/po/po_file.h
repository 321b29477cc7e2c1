// gettext PO files: the model of one, and the reader and writer of its text.
//
// A PO file is an optional header entry (msgid "" without msgctxt; its msgstr holds one
// "Name: value" field per line) and entries. An entry has comments of four kinds, previous fields
// (the text a merge matched it with, "#| msgid"), an optional msgctxt, a msgid and its msgstr, or
// for a plural entry a msgid_plural and msgstr[0], msgstr[1], ...; an obsolete entry ("#~") is one
// the template no longer has. Strings hold the bytes between the quotes with their escapes
// resolved; they are meant to be text in the header's charset (UTF-8 for what we write), but
// neither the reader nor the writer looks at other bytes than the syntax needs.
//
// What the reader takes: all that gettext's tools write, and more that they read: strings cut
// into several ("" and continuation lines, also several on one line), the escapes \n \t \r \a \b
// \f \v \\ \" \? \' \NNN (octal) \xHH (hex, as many digits as follow), keywords and strings on any
// line, comments of every kind in any order before an entry, blank lines, CR LF line ends (CRs
// at the end of a comment go with the line end), a UTF-8 byte order mark, no line end at the
// end. A backslash at the end of a line joins the next line to it, as gettext's tools read it
// (columns then count in the joined line). Comments after the last entry belong to no entry and
// are dropped, as gettext's tools drop them.
//
// What it refuses, with the line and column: an unterminated string, an unknown keyword, an
// unknown escape, an escape of a NUL byte or of a value beyond a byte (gettext would cut the
// string there or keep only the low byte), a raw NUL byte, a byte 0x04 in a string (which
// gettext's tools refuse), a string or keyword out of its place (such as a msgstr without msgid,
// or msgstr[2] after msgstr[0]), "#~" on only some lines of an entry, and two entries with the
// same msgctxt and msgid (obsolete ones included).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

namespace mivota::po {

// Texts kept one after the other in one block, each behind its length: the comment lines of an
// entry, which may be many and short, cost their bytes and one or two more each, not a string
// apiece. Read in order; compared as the texts they hold.
class TextList {
 public:
  TextList() = default;
  TextList(std::initializer_list<std::string_view> texts) {
    for (const std::string_view text : texts) push_back(text);
  }
  // From a list of texts held otherwise, such as a vector of strings.
  template <class Texts>
  requires(!std::same_as<Texts, TextList> && std::ranges::range<Texts> &&
           std::convertible_to<std::ranges::range_value_t<Texts>,
                               std::string_view>) explicit TextList(const Texts& texts) {
    *this = texts;
  }
  template <class Texts>
  requires(!std::same_as<Texts, TextList> && std::ranges::range<Texts> &&
           std::convertible_to<std::ranges::range_value_t<Texts>, std::string_view>) TextList&
  operator=(const Texts& texts) {
    clear();
    for (const auto& text : texts) push_back(text);
    return *this;
  }

  void push_back(std::string_view text);
  void emplace_back(std::string_view text) { push_back(text); }
  void clear() {
    bytes_.clear();
    size_ = 0;
  }
  void swap(TextList& other) noexcept {
    bytes_.swap(other.bytes_);
    std::swap(size_, other.size_);
  }
  // Gives back the room the block grew by beyond its texts.
  void shrink_to_fit() { bytes_.shrink_to_fit(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  class Iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;
    using pointer = void;
    using reference = std::string_view;
    Iterator() = default;
    explicit Iterator(const char* at) : at_(at) {}
    std::string_view operator*() const;
    Iterator& operator++();
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    const char* at_ = nullptr;
  };
  Iterator begin() const { return Iterator(bytes_.data()); }
  Iterator end() const { return Iterator(bytes_.data() + bytes_.size()); }
  std::string_view front() const { return *begin(); }

  friend bool operator==(const TextList& a, const TextList& b) { return a.bytes_ == b.bytes_; }
  template <class Texts>
  requires(!std::same_as<Texts, TextList> && std::ranges::range<Texts> &&
           std::convertible_to<std::ranges::range_value_t<Texts>, std::string_view>) friend bool
  operator==(const TextList& a, const Texts& b) {
    auto at = a.begin();
    for (const auto& text : b) {
      if (at == a.end() || *at != std::string_view(text)) return false;
      ++at;
    }
    return at == a.end();
  }

 private:
  std::string bytes_;  // each text: its length in 7-bit groups, low first, then its bytes
  std::size_t size_ = 0;
};

// A place in a PO text: the line and the byte in it, from 1.
struct PoPlace {
  std::size_t line = 0;
  std::size_t column = 0;
};

struct PoEntry {
  // "# text", "#. text": the text after the mark, without the one space that follows it.
  TextList translator_comments{};
  TextList extracted_comments{};
  // "#: a.c:1 b.c:2": one element for each reference, none with white space in it.
  TextList references{};
  // "#, fuzzy, c-format": one element for each flag, none with a comma in it.
  std::vector<std::string> flags{};
  // "#| msgctxt", "#| msgid", "#| msgid_plural". There is no previous msgctxt or msgid_plural
  // without a previous msgid.
  std::optional<std::string> previous_msgctxt{};
  std::optional<std::string> previous_msgid{};
  std::optional<std::string> previous_msgid_plural{};
  std::optional<std::string> msgctxt{};  // absent, or present and maybe empty
  std::string msgid{};
  // A plural entry has a msgid_plural, at least one msgstr_plural and an empty msgstr; any other
  // entry has neither.
  std::optional<std::string> msgid_plural{};
  std::string msgstr{};
  std::vector<std::string> msgstr_plural{};  // msgstr[0], msgstr[1], ...
  bool obsolete = false;                     // written with "#~"
  // The first line of the entry, its comments included, in the text it was read from; 0 in an
  // entry built in memory.
  std::size_t line = 0;
  // Where its keywords msgctxt, msgid and msgstr (msgstr[0] of a plural entry) begin in that
  // text, after a "#~ " of an obsolete entry; nothing in an entry built in memory. Like `line`,
  // no part of what the entry says.
  PoPlace msgctxt_at{}, msgid_at{}, msgstr_at{};

  bool HasFlag(std::string_view flag) const;
  bool IsPlural() const { return msgid_plural.has_value(); }

  // Entries are equal when they say the same thing: where they were read is no part of it.
  friend bool operator==(const PoEntry& a, const PoEntry& b);
};

struct PoFile {
  std::optional<PoEntry> header{};  // msgid "", no msgctxt, not obsolete, not plural
  std::vector<PoEntry> entries{};   // all others, in the order of the text

  friend bool operator==(const PoFile& a, const PoFile& b) = default;
};

struct PoError {
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // the byte in the line, from 1; 0 when the fault is the whole entry
  std::string message;     // e.g. "unterminated string"
};

// Reads the PO text `text` into `file`. On failure returns the first fault and leaves `file`
// empty. Time and memory are linear in the size of `text`.
[[nodiscard]] std::optional<PoError> ReadPo(std::string_view text, PoFile& file);

// Adds `entry` to `file` as ReadPo does: the header (msgid "" without msgctxt, not obsolete, not
// plural) as its header, any other at the end of its entries.
void AddEntry(PoFile& file, PoEntry&& entry);

// The same reading of a PO text given a piece at a time, cut anywhere: each entry (the header
// too) goes to `sink` once it is whole, in the order of the text, and is not kept. What it holds
// is the line being read, the entry being read and, of each entry before, a digest of its
// msgctxt and msgid (16 bytes) and its line, whatever the size of the text. Entries that a fault
// of the text comes after have been handed on.
class PoReader {
 public:
  using EntrySink = std::function<void(PoEntry&&)>;
  // A line (with those a backslash joins to it) longer than `longest_line` bytes is a fault,
  // found as soon as it is that long, so that an endless one takes no more memory.
  explicit PoReader(EntrySink sink, std::size_t longest_line = SIZE_MAX);
  ~PoReader();
  PoReader(const PoReader&) = delete;
  PoReader& operator=(const PoReader&) = delete;

  // The next piece of the text; false after a fault, which error() gives, and for every piece
  // after it.
  [[nodiscard]] bool Feed(std::string_view piece);
  // After the last piece: the end of the text; false after a fault.
  [[nodiscard]] bool Finish();
  const std::optional<PoError>& error() const;

 private:
  class Reader;
  std::unique_ptr<Reader> reader_;
};

// Writes `file` as PO text into `text`, as gettext's tools write it: the header first, a blank
// line between entries, comments then "#|" fields then msgctxt, msgid and msgstr, strings
// wrapped to lines of at most 79 columns where they have room to break (after a run of spaces,
// and after each "\n"; not in an entry flagged no-wrap), control characters as escapes. Reading
// the text gives `file` back. Fails, leaving `text` alone, when `file` holds what no PO text can:
// a NUL byte, a byte 0x04 in a string, a LF in a comment or a CR or backslash at its end, white
// space in a reference, a comma in a flag, an empty reference or flag, a second entry with the
// same msgctxt and msgid, or an entry that breaks the rules of PoEntry or of the header; the
// message names the entry.
[[nodiscard]] std::optional<std::string> WritePo(const PoFile& file, std::string& text);

// The header fields, "Name: value" lines of the header's msgstr. Names compare exactly.
//
// The value of the first field called `name`, without the spaces after the colon; nothing when
// there is no header or no such field.
std::optional<std::string> HeaderField(const PoFile& file, std::string_view name);
// Sets the value of the first field called `name`, or adds the field at the end; makes a header
// when there is none. `value` is one line.
void SetHeaderField(PoFile& file, std::string_view name, std::string_view value);
// The charset of the Content-Type field ("text/plain; charset=UTF-8" gives "UTF-8").
std::optional<std::string> HeaderCharset(const PoFile& file);

// The entry with this msgctxt (none: without msgctxt) and msgid, obsolete or not; there is at
// most one. Nothing when there is none.
const PoEntry* FindEntry(const PoFile& file, const std::optional<std::string>& msgctxt,
                         std::string_view msgid);
// The entries whose msgctxt is `msgctxt`, obsolete ones included, in the order of the text.
std::vector<const PoEntry*> EntriesWithContext(const PoFile& file, std::string_view msgctxt);

}  // namespace mivota::po
