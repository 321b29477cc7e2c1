// A language source as the translation workflow reads it: every physical line with its bytes and
// its line end, what each line is, and the translatable parts with their marks.
//
// A translation keeps its state in comment lines, which the compiler skips, so a marked source
// compiles to what its live lines give. A mark stands in column 1, directly above the first line
// of the part it describes:
//
//   ;= 12: "TEXT"      memory: the base text that the live text lines of string 12 translate
//   ;= 12+ "KEY"       the same for a key line, one mark above each key line, in order
//   ;= YESDEF: "Y"     the same for a keyword (every keyword but LANGID:)
//   ;? 12: "TEXT"      untranslated: the base text; the live lines under it, if any, are a copy
//                      of the base lines
//   ;! 12: "OLD"       review: the base text the translation was made from, which has changed
//   ;~ 12: "..."       obsolete: a line of a string that the base no longer has ("~ " in front
//                      of each of its lines, its marks included)
//
// The text of a mark is in canonical form: the bytes the text means (the placeholder check's
// upper-casing of %e, %l and %r done, escapes expanded, a key text upper-cased; of a keyword what
// the compiler stores of its value) written back as `mivota dump` writes a text
// (tools/dump/source_writer.h EncodeText). So a mark never holds a raw CR, LF or 0x1A, joining text
// lines never changes what an escape means, and two spellings of one text compare equal. The text
// of a string is its text lines joined, in one mark.
//
// A part is the text of a string (all its text lines), one key line of a string, or a keyword
// (all its lines). Text marks belong to their string wherever they stand. Key marks belong to
// the key line directly below their run of marks; a run may hold several key parts of one
// string, each with at most one mark of a kind and an untranslated mark alone, and those not
// directly above a key line of their string describe a key part without a live line. Key parts
// pair with the base's key lines in order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "langdata/record.h"
#include "source/keywords.h"

namespace mivota::workflow {

enum class MarkKind : char { kMemory = '=', kUntranslated = '?', kReview = '!' };

// The prefix of an obsolete line.
inline constexpr std::string_view kObsoletePrefix = ";~ ";

// What a part is: the text of a string, one of its key lines, or a keyword.
struct Tag {
  enum class Kind { kText, kKey, kKeyword };
  Kind kind = Kind::kText;
  std::uint16_t number = 0;  // kText, kKey: the string number
  Keyword keyword{};  // kKeyword: which one (the language is never translated and has no marks)

  friend bool operator==(const Tag&, const Tag&) = default;
};

// The tag as a mark writes it: "12:", "12+", or the keyword as the table has it ("YESDEF:",
// "BRACKRIGHT").
std::string TagText(const Tag& tag);

// A mark line: ";", the kind, a space, the tag, a space and the text in canonical form in
// double quotes, without a line end.
std::string MarkLine(MarkKind kind, const Tag& tag, std::string_view meaning);

// What a text means, as the compiler stores it: the placeholder check's upper-casing of %e, %l
// and %r, then the escapes expanded (no 0x00 is left). The text is taken whole, not cut to 255
// bytes; a "%" that the check would refuse is left as it is.
std::string TextMeaning(std::string_view text);
// A key text's meaning: TextMeaning upper-cased.
std::string KeyMeaning(std::string_view text);
// A keyword value's meaning: what the compiler stores of it (keyword values know no escapes; the
// language and program name upper-cased and cut, ENTER: cut, a one-byte setting its first byte
// or 0x22 for none), without any 0x00, which no mark can write.
std::string KeywordMeaning(Keyword keyword, std::string_view value);
// What the compiler stores of a keyword value, a 0x00 byte in it included (an ENTER: value may
// hold one raw): KeywordMeaning before the 0x00 bytes go.
std::string KeywordBytes(Keyword keyword, std::string_view value);

enum class LineKind {
  kBlank,    // no bytes
  kComment,  // ";" in column 1, and neither a mark nor an obsolete line of a string
  kMark,     // a mark (see above)
  kKeyword,  // a header keyword line
  kText,     // a text line of a string
  kKey,      // a key line of a string
};

struct SourceLine {
  std::string_view bytes;   // the whole physical line, without its line end
  std::string_view ending;  // "\r\n", "\r", or "" (at the end of the source or before 0x1A)
  std::size_t number = 0;   // the physical line, from 1
  LineKind kind = LineKind::kBlank;
  // ";~ " in front of a text line, a key line or a mark of a string: `kind`, `tag`, `value`,
  // `meaning` and `mark` are those of the line behind the prefix.
  bool obsolete = false;
  // An obsolete line that the compiler would take as it is once live (its placeholders sound).
  bool sound = true;
  Tag tag;                 // kMark, kKeyword, kText, kKey
  MarkKind mark{};         // kMark
  std::string_view value;  // kMark, kKeyword, kText, kKey: the bytes between the quotes
  std::string meaning;     // the same, as the compiler (or for a mark, its decoding) takes it

  // The line the compiler would see: `bytes`, or for an obsolete line what follows ";~ ".
  std::string_view Inner() const;
};

// One part of a source: its live lines and its marks (indices into MarkedSource::lines, in the
// order of the source).
struct Part {
  std::vector<std::size_t> lines;
  std::vector<std::size_t> marks;

  bool empty() const { return lines.empty() && marks.empty(); }
};

struct SourceString {
  std::uint16_t number = 0;
  Part text;
  std::vector<Part> keys;             // in the order of the source
  std::vector<std::size_t> obsolete;  // its ";~ " lines
  // The plain comment lines directly above its first line: what a translator wrote about it.
  std::vector<std::size_t> comments;
  // Its first and last live line or mark; nothing for a string that has only obsolete lines.
  std::optional<std::size_t> first, last;

  bool live() const { return first.has_value(); }
};

// A base's side of a string: its live lines alone (marks in a base are no part of it). Whether it
// has any, and its key parts that have a line, in order.
bool HasLiveLines(const SourceString& string);
std::vector<const Part*> LiveKeys(const SourceString& string);

// The physical lines of a held source, eight bytes a line: where each begins, its line end, and
// whether it is blank, a plain comment or another kind. A line is read again from its bytes when
// asked for, so the tag, value and meaning that a SourceLine holds cost nothing while unused.
class SourceLines {
 public:
  std::size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  // The line with index `i` (its number is i + 1), whole.
  SourceLine operator[](std::size_t i) const;
  // The same parts of it, without reading it again.
  std::string_view Bytes(std::size_t i) const;
  std::string_view Ending(std::size_t i) const;
  LineKind Kind(std::size_t i) const;
  bool Obsolete(std::size_t i) const;
  SourceLine back() const { return (*this)[size() - 1]; }

  // The lines in order, each read again as it is reached.
  class Iterator {
   public:
    using value_type = SourceLine;
    using difference_type = std::ptrdiff_t;
    Iterator(const SourceLines* lines, std::size_t i) : lines_(lines), i_(i) {}
    SourceLine operator*() const { return (*lines_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return i_ == other.i_; }

   private:
    const SourceLines* lines_;
    std::size_t i_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  friend struct SourceReader;
  // Of each line: its first byte's offset in the low 56 bits, then its kind (3 bits), whether it
  // is obsolete, and the length of its line end (2 bits).
  static constexpr int kKindShift = 56, kObsoleteShift = 59, kEndingShift = 62;
  static constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kKindShift) - 1;
  std::uint64_t Start(std::size_t i) const { return starts_[i] & kOffsetMask; }
  std::size_t EndingLength(std::size_t i) const {
    return static_cast<std::size_t>(starts_[i] >> kEndingShift);
  }
  void Add(std::uint64_t offset, std::size_t ending, LineKind kind, bool obsolete);

  std::string_view bytes_;
  std::uint64_t end_ = 0;  // where the tail begins
  std::vector<std::uint64_t> starts_;
};

struct MarkedSource {
  std::string_view bytes;
  SourceLines lines;
  std::string_view tail;  // the end-of-file mark 0x1A and everything after it; the compiler reads
                          // none of it
  std::vector<SourceString> strings;  // in the order of their first line, obsolete ones too
  std::array<Part, kKeywords.size()> keywords;  // in the order of kKeywords
  LanguageHeader header;                        // as the compiler fills it
  bool has_langid = false;                      // a LANGID: line is there

  const SourceString* Find(std::uint16_t number) const;
  Part& KeywordPart(Keyword keyword) { return keywords[static_cast<std::size_t>(keyword)]; }
  const Part& KeywordPart(Keyword keyword) const {
    return keywords[static_cast<std::size_t>(keyword)];
  }

  // The meaning of a part's live lines: joined, or for a keyword its last line's; the values as
  // written, in order; the first mark of a kind.
  std::string Meaning(const Part& part) const;
  std::vector<std::string_view> Values(const Part& part) const;
  std::optional<SourceLine> FindMark(const Part& part, MarkKind kind) const;

 private:
  friend struct SourceReader;
  std::array<int, kMaxStringNumber + 1> index_{};  // 1 + the index in `strings`, 0 for none
};

// Why a source cannot be taken: where and what, as `mivota check` says it.
struct SourceFault {
  std::size_t line = 0;    // the physical line, from 1
  std::size_t column = 0;  // the byte of that line, from 1
  std::string code;        // "missing-quote", "unrecognised-tag", "illegal-string-tag",
                           // "missing-argument", "unknown-placeholder"
  std::string text;        // the bytes of the source it quotes are code page 437
};

// Reads one physical line, `line.bytes` (its first 255 bytes, or more: the whole line where a
// mark may stand, its first 258 where an obsolete line may), with `line.number` set, into
// `record` as the compiler does, and fills what the line is. `langid`: it is a LANGID: line.
// Fails where the compiler would stop. The step of ReadMarkedSource for each line.
[[nodiscard]] std::optional<SourceFault> ReadSourceLine(LanguageRecord& record,
                                                        std::uint16_t line_no, SourceLine& line,
                                                        bool& langid);

// Reads `bytes` (which must outlive `source`) as the compiler reads it, line by line with its own
// scanner and line handling, and sorts the lines into parts. Fails where the compiler would stop:
// a quote fault, a tag that is no keyword and no string number, a placeholder fault.
[[nodiscard]] std::optional<SourceFault> ReadMarkedSource(std::string_view bytes,
                                                          MarkedSource& source);

}  // namespace mivota::workflow
