/*
 * Puts a source through the compiler's own line handling and reports what that rejects, cuts,
 * joins or ignores. CheckSource drives the scanner and hands each line to Checker::Line, then
 * calls End and, if the source was read to its end, Output. The findings of a line go to the sink
 * once the check moves on, while those of no line gather in the SourceCheck. The compiled record,
 * the notes on each string and the first line of each keyword carry over from line to line, so
 * lines must come in file order.
 */
#include "tools/check/source_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "langdata/language_file.h"
#include "source/escapes.h"
#include "source/keywords.h"
#include "source/line_scanner.h"
#include "source/placeholders.h"
#include "source/reader.h"
#include "source/string_line.h"
#include "textutil/cp437.h"
#include "textutil/path.h"
#include "textutil/textutil.h"
#include "tools/check/source_encoding.h"

namespace mivota::tool {
namespace {

constexpr std::size_t kLineCapacity = Str255::kCapacity;

constexpr std::size_t IndexOf(Keyword keyword) { return static_cast<std::size_t>(keyword); }

std::string Number(std::uint64_t n) { return std::to_string(n); }

// Remembers what the scanner reports about the line it has just returned and about its end.
class Observer final : public LineObserver {
 public:
  void OnLine(std::uint64_t lone_lfs, std::uint64_t first_lone_lf) override {
    lone_lfs_ = lone_lfs;
    first_lone_lf_ = first_lone_lf;
  }
  void OnEofMark(std::uint64_t bytes_after) override { bytes_after_mark_ = bytes_after; }

  std::uint64_t lone_lfs_ = 0;
  std::uint64_t first_lone_lf_ = 0;
  // Empty until the scanner reports a mark, so a mark with nothing behind it (0) differs from no
  // mark; End warns for a count above 0.
  std::optional<std::uint64_t> bytes_after_mark_;
};

// The lone LFs of the line just read, if it has any.
std::optional<LoneLf> LoneLfOf(std::uint64_t line, LineScanner::Ending ending,
                               const Observer& observer) {
  if (observer.lone_lfs_ == 0) return std::nullopt;
  // Such a line has no CR behind it, so LoneLfText speaks of the rest of the file rather than of
  // the next CR.
  const bool to_end =
      ending == LineScanner::Ending::kEndOfSource || ending == LineScanner::Ending::kEofMark;
  return LoneLf{line, observer.first_lone_lf_, observer.lone_lfs_, to_end};
}

class Checker {
 public:
  Checker(SourceCheck& check, FindingSink& sink) : check_(check), sink_(sink) {}

  void Line(const Str255& read, std::uint64_t number, std::uint16_t line_no,
            const LineScanner& scanner, const Observer& observer);
  // `read_error`: the system's error number of a read that failed, 0 when the source was read to
  // its end.
  void End(const LineScanner& scanner, const Observer& observer, int read_error);
  // `identity`: which file the source is; a stream cannot be the output.
  void Output(const SourceIdentity& identity);

 private:
  // The tag of the line being looked at, as written.
  std::string_view Word(const SourceLineSplit& split) const {
    return std::string_view(line_text_).substr(0, split.tag_end);
  }
  // A finding of the line being looked at. The findings of one line are held until the check
  // moves on to another, and then go to the sink in column order.
  Finding& Add(FindingCode code, std::uint64_t column, std::string text) {
    // The held findings all share one line, so a look at the first is enough. The reference
    // returned below is good until the next Add, which may empty or regrow the vector.
    if (!line_findings_.empty() && line_findings_.front().line != line_) FlushLine();
    line_findings_.push_back({code, check_.path, line_, column, std::move(text), line_text_});
    return line_findings_.back();
  }
  // The earlier line `line` that a finding speaks of, as `what`.
  RelatedPlace Earlier(std::uint64_t line, std::string what) const {
    return {check_.path, line, 1, std::move(what)};
  }
  void AddUnlined(FindingCode code, std::string text) {
    // These bypass the sink and stay in the result, with line and column 0 and no source line.
    check_.unlined.push_back({code, check_.path, 0, 0, std::move(text), {}});
  }
  void FlushLine() {
    // The sort is stable, so findings at one column reach the sink in the order in which they were
    // added.
    SortFindings(line_findings_);
    for (const Finding& finding : line_findings_) sink_.Found(finding);
    line_findings_.clear();
  }

  void LineWarnings(std::uint64_t physical_length, const Observer& observer);
  void Rejected(const Failure& failure, const SourceLineSplit& split);
  void PlaceholderFaults(const Failure& first);
  void KeywordLine(Keyword keyword, std::string_view value, const SourceLineSplit& split);
  void StringLine(const StringTag& tag, std::string_view value, std::size_t before,
                  const SourceLineSplit& split);
  void TagWarnings(const StringTag& tag, const SourceLineSplit& split);
  void NoteMark(std::string_view raw);
  void KeepPart(const StringTag& tag, std::string_view value, std::string_view written,
                const std::vector<StringUse::Mark>& key_marks);

  SourceCheck& check_;
  FindingSink& sink_;
  std::vector<Finding> line_findings_;
  std::uint64_t line_ = 0;  // the line being looked at
  std::string line_text_;   // its bytes as read
  std::uint64_t last_length_ = 0;
  LineScanner::Ending last_ending_ = LineScanner::Ending::kEndOfSource;
  // The line in which each keyword was first given, 0 while it has not come; End reads a 0 as a
  // missing keyword.
  std::array<std::uint64_t, kKeywords.size()> keyword_line_{};
  std::array<std::size_t, kKeywords.size()> keyword_room_{};  // longest value stored so far
  // The number whose text lines stand together up to here: only blank lines, comment lines and
  // other string lines of that number since its last text line. 0 for none.
  std::uint16_t text_run_ = 0;
  // The strings of the untranslated key marks in the run of marks just read.
  std::vector<StringUse::Mark> untranslated_key_marks_;
};

void Checker::Line(const Str255& read, std::uint64_t number, std::uint16_t line_no,
                   const LineScanner& scanner, const Observer& observer) {
  // Set before anything is added: Add compares line_ with the held findings to decide whether to
  // flush, and copies line_text_ into each new one. The length and ending serve End too, after the
  // last line.
  line_ = number;
  line_text_ = std::string(read.view());
  last_length_ = scanner.physical_length();
  last_ending_ = scanner.ending();
  LineWarnings(scanner.physical_length(), observer);

  const std::string_view raw = read.view();
  const SourceLineSplit split = SplitSourceLine(raw);
  const std::optional<Keyword> keyword = LookupKeyword(split.tag.view());
  std::optional<StringTag> string_tag;
  if (!keyword) {
    // A tag that is no keyword is tried as a string tag; one with a fault leaves string_tag empty,
    // so its number is never used as an index below.
    if (const StringTag parsed = ParseStringTag(split.tag.view()); !parsed.fault) {
      string_tag = parsed;
    }
  }
  // The length of the string's stored text ahead of this line. It has to be taken before
  // HandleSourceLine adds to the record, since StringLine works out from it how many bytes are
  // lost.
  std::size_t before = 0;
  if (string_tag) {
    if (const auto& slot = check_.record.slots[static_cast<std::size_t>(string_tag->number)]) {
      before = slot->Text.size();
    }
  }

  // The compiler's own handling of the line; its failure carries the 16-bit line number, while
  // the findings name the physical line.
  Str255 line = read;
  // Works on the copy `line`, which afterwards serves as the value of the line, while `raw` and
  // `split` still refer to the bytes as read.
  const std::optional<Failure> failure = HandleSourceLine(line, line_no, check_.record);
  // A string line makes its entry before its text is checked, so also a line that fails the
  // placeholder check leaves the entry behind.
  if (string_tag && (!failure || failure->caret)) {
    StringUse& use = check_.strings[static_cast<std::size_t>(string_tag->number)];
    // Physical lines count from 1, so 0 means that no line of this string has come before; later
    // lines leave the first place alone.
    if (use.first_line == 0) {
      use.first_line = line_;
      use.first_line_text = line_text_;
    }
  }
  // Blank lines, comment lines and string lines of its number keep a run of text lines going;
  // any other line ends it.
  if (!IsSkippedLine(raw) && (!string_tag || string_tag->number != text_run_)) text_run_ = 0;
  if (failure) {
    Rejected(*failure, split);
    // A string line that fails on a placeholder has had its tag accepted, so a missing terminator
    // or a wrapped number is reported beside the fault.
    if (failure->caret && string_tag) TagWarnings(*string_tag, split);
    return;
  }
  if (IsSkippedLine(raw)) {
    NoteMark(raw);
    return;
  }
  // An accepted keyword or string line uses up the marks above it, even if it is no key line, so
  // they cannot reach a later one. The clear() is there because a moved-from vector has no
  // promised content.
  const std::vector<StringUse::Mark> key_marks = std::move(untranslated_key_marks_);
  untranslated_key_marks_.clear();
  if (keyword) {
    KeywordLine(*keyword, line.view(), split);
  } else if (string_tag) {
    TagWarnings(*string_tag, split);
    StringLine(*string_tag, line.view(), before, split);
    // Passes the value in two forms: as the compiler left it, for its meaning, and as it stands
    // between the quotes in the source, for the digest.
    KeepPart(*string_tag, line.view(),
             raw.substr(split.value.begin, split.value.end - split.value.begin), key_marks);
  }
}

void Checker::NoteMark(std::string_view raw) {
  // ";? 12:" or ";? 12+", then a space and the mark's text.
  if (!raw.starts_with(";? ")) {
    // A skipped line of another kind, a blank one included, ends the run of key marks; lines that
    // begin with ";= " or ";! " may stand within it.
    if (!raw.starts_with(";= ") && !raw.starts_with(";! ")) untranslated_key_marks_.clear();
    return;
  }
  std::size_t end = 3;
  while (end < raw.size() && raw[end] >= '0' && raw[end] <= '9') ++end;
  // One to three digits are accepted, so the conversion below cannot overflow: ";? 1234:" is
  // passed over here, while ";? 0:" fails the range check after it. Neither is an error, as the
  // line is still a comment.
  if (end == 3 || end - 3 > 3 || end >= raw.size() || (raw[end] != ':' && raw[end] != '+')) return;
  const std::uint64_t number = std::stoull(std::string(raw.substr(3, end - 3)));
  if (number < 1 || number > kMaxStringNumber) return;
  const QuotedValue value = FindQuotedValue(raw, end + 1);
  if (value.fault != QuoteFault::kNone) return;
  StringUse::Mark mark{line_, line_text_,
                       std::string(raw.substr(value.begin, value.end - value.begin))};
  // The string's number stands in front of a key mark's text until its key line comes.
  if (raw[end] == ':') {
    // The first text mark of a string counts; later ones for the same number are dropped.
    if (!check_.strings[number].text_mark) check_.strings[number].text_mark = std::move(mark);
  } else {
    mark.value.insert(0, std::to_string(number) + ":");
    // A run of marks holds one untranslated mark of each key part above its key line; of a
    // longer run, the first ones count.
    if (untranslated_key_marks_.size() < StringUse::kKeptKeys) {
      untranslated_key_marks_.push_back(std::move(mark));
    }
  }
}

void Checker::KeepPart(const StringTag& tag, std::string_view value, std::string_view written,
                       const std::vector<StringUse::Mark>& key_marks) {
  StringUse& use = check_.strings[static_cast<std::size_t>(tag.number)];
  const Str255 meaning = ExpandEscapes(value);
  if (tag.key_line) {
    // Counts every key line, while `keys` holds no more than kKeptKeys of them, so the count can
    // be greater than keys.size().
    ++use.key_lines;
    if (use.keys.size() < StringUse::kKeptKeys) {
      std::optional<StringUse::Mark> mark;
      // The colon is part of what is compared: without it, string 1 would also take the mark
      // "12:..." that belongs to string 12.
      const std::string prefix = std::to_string(tag.number) + ":";
      for (const StringUse::Mark& m : key_marks) {
        if (m.value.starts_with(prefix)) {
          mark = m;
          // Takes the number off the copy again, so the kept mark holds the text alone.
          mark->value.erase(0, prefix.size());
          break;
        }
      }
      // The key is kept expanded and upper-cased, but its digest is taken from the value as
      // written, so a change of case or of escape still changes the digest. Each key starts from
      // the seed afresh.
      use.keys.push_back({line_, std::string(UpStr(meaning.view()).view()), line_text_,
                          std::move(mark), ValuesDigest(kValuesDigest, written)});
    }
    return;
  }
  // The first text line sets the seed and later ones continue from its result, so the digest
  // covers all text lines of the string in their order.
  if (use.text_lines++ == 0) use.text_values = kValuesDigest;
  use.text_values = ValuesDigest(use.text_values, written);
  // Appends no more than the room left below kKeptText. The inner min keeps the unsigned
  // subtraction from wrapping, and a full text takes 0 further bytes.
  use.text.append(meaning.view().substr(
      0, StringUse::kKeptText - std::min(use.text.size(), StringUse::kKeptText)));
  // The last two bytes of the joined meaning, kept apart because `text` stops growing at its
  // limit. Joining before cutting lets a short line keep a byte from the one before: "ab" and then
  // "c" give "bc".
  use.text_end = (use.text_end + std::string(meaning.view()));
  if (use.text_end.size() > 2) use.text_end.erase(0, use.text_end.size() - 2);
}

void Checker::LineWarnings(std::uint64_t physical_length, const Observer& observer) {
  const std::string_view raw = line_text_;
  for (Finding& finding : EncodingFindings(check_.path, line_, raw)) {
    // Added again one by one, so that they are held and sorted with the other findings of this
    // line.
    Add(finding.code, finding.column, std::move(finding.text));
  }
  if (const std::optional<LoneLf> lone_lf = LoneLfOf(line_, last_ending_, observer)) {
    Add(FindingCode::kLoneLf, lone_lf->column, LoneLfText(*lone_lf));
  }
  // The scanner's length covers the whole line, while line_text_ ends at 255 bytes. A line of 300
  // bytes is reported at column 256, the first byte not read.
  if (physical_length > kLineCapacity) {
    Add(FindingCode::kLongLine, kLineCapacity + 1,
        "line of " + Number(physical_length) + " bytes: mivotac reads only its first 255");
  }
}

void Checker::Rejected(const Failure& failure, const SourceLineSplit& split) {
  const std::string_view raw = line_text_;
  const std::string_view word = Word(split);
  const std::string_view tag = split.tag.view();
  switch (failure.message) {
    case Message::kMissingQuote:
      // An empty word on a line with bytes means that it begins with a space; this case comes
      // first because the messages below speak of a tag.
      if (word.empty() && !raw.empty()) {
        Add(FindingCode::kMissingQuote, failure.column,
            "missing '\"': a line that begins with a space has an empty tag, so its value must "
            "come first");
      } else if (split.value.fault == QuoteFault::kNoValue) {
        // A line such as 12:"Hello" has no space, so all of it is the tag and no value is left.
        // The quote within the tag tells this from a value that was left out.
        const bool quote_in_tag = word.find('"') != std::string_view::npos;
        Add(FindingCode::kMissingQuote, failure.column,
            quote_in_tag ? "missing '\"': the tag runs up to the first space, and no value "
                           "follows it (write a space between the tag and the value)"
                         : "missing '\"': the tag must be followed by a space and a value in "
                           "double quotes");
      } else if (split.value.fault == QuoteFault::kNoOpeningQuote) {
        Add(FindingCode::kMissingQuote, failure.column,
            "missing '\"': the value must begin with a double quote");
      } else {
        // What remains is a value without its closing quote. On a line beyond 255 bytes the quote
        // may stand in the part not read, so the message names that limit.
        Add(FindingCode::kMissingQuote, failure.column,
            last_length_ > kLineCapacity
                ? "missing '\"': the value has no closing double quote within the first 255 "
                  "bytes of the line"
                : "missing '\"': the value has no closing double quote");
      }
      break;
    case Message::kUnrecognisedInfo: {
      if (tag.empty()) {
        Add(FindingCode::kUnrecognisedTag, failure.column,
            "unrecognised line: it begins with a space, so its tag is empty");
        break;
      }
      std::string hint;
      // Looks for a keyword that lacks just its final colon: LANGID gets the hint that it is
      // written 'LANGID:'.
      for (const KeywordInfo& keyword : kKeywords) {
        if (keyword.tag.ends_with(':') && keyword.tag.substr(0, keyword.tag.size() - 1) == tag) {
          hint = " (the keyword is written '" + std::string(keyword.tag) + "')";
        }
      }
      Add(FindingCode::kUnrecognisedTag, failure.column,
          "unrecognised tag " + QuotedText(word) +
              ": it is no keyword, and a string tag begins with a digit" + hint);
      break;
    }
    case Message::kIllegalStringTag:
      Add(FindingCode::kIllegalStringTag, failure.column,
          "illegal string tag " + QuotedText(word) + ": a string number is 1 to " +
              Number(kMaxStringNumber) + ", followed by ':' for a text line or '+' for a key line");
      break;
    case Message::kMissingArgument:
    case Message::kUnknownIdentifier:
      PlaceholderFaults(failure);
      break;
    default:
      // Messages without a case of their own take the compiler's description and point at the
      // start of the line.
      Add(FindingCode::kRejected, 1, std::string(Describe(failure.message).text));
      break;
  }
}

// Reports the placeholder fault mivotac stops on and those it would stop on next, once each
// earlier one is put right: the check goes on behind a faulty "%" and the byte after it.
void Checker::PlaceholderFaults(const Failure& first) {
  const std::string_view text = first.caret->text.view();
  // The column of the first byte of the text: the reader stopped at the first fault's "%".
  const std::uint64_t value = first.column - first.caret->position;
  std::optional<Failure> fault = first;
  std::size_t offset = 0;  // of the checked rest within the text
  while (fault) {
    // Positions count from 1 within the checked rest, so the offset is added and 1 taken off. With
    // the first "%" at column 9 and position 4, `value` is 5, `percent` is 3 and the column comes
    // out as 5 + 3 + 1 = 9.
    const std::size_t percent = offset + fault->caret->position - 1;  // from 0
    const std::uint64_t column = value + percent + 1;
    if (fault->message == Message::kMissingArgument) {
      Add(FindingCode::kMissingArgument, column,
          "'%' at the end of the text: a placeholder is '%' and one of " + ListedPlaceholders(""));
      // The "%" was the last byte, so nothing is left to check.
      return;
    }
    const std::string_view id = text.substr(percent + 1, 1);
    Add(FindingCode::kUnknownPlaceholder, column,
        "unknown placeholder '%" + Shown(id) + "': the placeholders are " + ListedPlaceholders() +
            (id == "%" ? " (no text can hold a literal '%' but through the escape #25)" : ""));
    // Skips the "%" and the byte after it. In "%x a%", with %x unknown, the first fault has
    // percent 0, so the rest is " a%"; its fault at position 3 gives 2 + 3 - 1 = 4, the index of
    // the last "%".
    offset = percent + 2;
    // substr throws for a start beyond the end, so the offset is held to the size; an empty rest
    // is then checked like any other.
    Str255 rest(text.substr(std::min(offset, text.size())));
    fault = CheckPlaceholders(rest, 0);
  }
}

void Checker::KeywordLine(Keyword keyword, std::string_view value, const SourceLineSplit& split) {
  if (keyword == Keyword::kLangId) check_.has_langid = true;
  const KeywordInfo& info = InfoOf(keyword);
  const std::size_t index = IndexOf(keyword);
  const std::string name(info.tag);
  const std::size_t capacity = info.capacity;
  const bool counted = info.counted();
  const std::size_t stored = std::min(value.size(), capacity);
  if (keyword_line_[index] != 0) {
    std::string text = name + " given again (first in line " + Number(keyword_line_[index]) +
                       "): the last value counts";
    // A counted value that is shorter than an earlier one does not overwrite all of it: 3 bytes
    // after 8 leave the last 5 of the older value behind.
    if (counted && stored < keyword_room_[index]) {
      text += ", and the header keeps the bytes of a longer earlier value behind it";
    }
    Add(FindingCode::kRepeatedKeyword, 1, text).related = {
        Earlier(keyword_line_[index], name + " first given here")};
  } else {
    // Set the first time alone, so a third line of the keyword still names the first one.
    keyword_line_[index] = line_;
  }
  // Keeps the longest length rather than the latest: after values of 8, 3 and 5 bytes, the last
  // still has bytes of the first behind it.
  keyword_room_[index] = std::max(keyword_room_[index], stored);

  if (value.size() > capacity) {
    const std::string_view kept = value.substr(0, capacity);
    // The value's first byte stands at column rest + 2, behind the opening quote, so adding the
    // capacity gives the first byte that is cut.
    Add(FindingCode::kValueCut, split.value.rest + 2 + capacity,
        counted
            ? name + " value " + QuotedText(value) + " is cut to its first " + Number(capacity) +
                  " bytes (" + QuotedText(info.upper_cased ? UpStr(kept).view() : kept) + ")"
            : name + " keeps only the first byte of " + QuotedText(value) + " (" +
                  QuotedText(kept) + ")");
  }
}

void Checker::TagWarnings(const StringTag& tag, const SourceLineSplit& split) {
  const std::string_view word = Word(split);
  if (!tag.terminated) {
    // With tag "123" the 3 is taken for the terminator and the line belongs to string 12. The
    // column is that of this last digit, held to the part of the tag that is kept.
    Add(FindingCode::kNoTerminator, std::min(word.size(), kTagCapacity),
        "tag " + QuotedText(word) +
            " has no ':' or '+': its last digit is taken for the terminator, so this is string " +
            Number(static_cast<std::uint64_t>(tag.number)));
  }
  // The number as written, before StrToWord keeps its low 16 bits.
  const std::optional<std::int32_t> written = ParseNumber(tag.digits);
  // The digits are parsed again because tag.number has already wrapped: 65541 is 65536 + 5 and so
  // means string 5.
  if (written && *written > 0xFFFF) {
    Add(FindingCode::kNumberWrap, 1,
        "string number " + Number(static_cast<std::uint64_t>(*written)) +
            " is taken modulo 65,536: this is string " +
            Number(static_cast<std::uint64_t>(tag.number)));
  }
}

void Checker::StringLine(const StringTag& tag, std::string_view value, std::size_t before,
                         const SourceLineSplit& split) {
  StringUse& use = check_.strings[static_cast<std::size_t>(tag.number)];
  const std::string number = Number(static_cast<std::uint64_t>(tag.number));
  const std::size_t expanded = ExpandEscapes(value).size();

  if (tag.key_line) {
    // A key takes one byte more than its text. With 250 bytes stored, a key of 10 makes 261, so
    // its last 6 are lost.
    if (expanded + 1 + before > kLineCapacity) {
      Add(FindingCode::kTextCut, split.value.rest + 1,
          "this key text pushes the stored text of string " + number +
              " past 255 bytes: its last " + Number(expanded + 1 + before - kLineCapacity) +
              " are lost");
    }
    // Key lines end here, so they neither count as text lines nor change text_run_; a key line
    // between two text lines of its string does not part them.
    return;
  }
  ++check_.text_lines;
  // Counts in the value before its escapes are expanded, so a "%" written as #25 is not taken for
  // the start of a placeholder.
  CountPlaceholders(value, use.placeholders);
  // Text lines of one number that stand together are one text written over several lines;
  // apart, they are more likely a string given twice, by a copy and paste.
  if (use.first_text_line != 0 && text_run_ != tag.number) {
    Add(FindingCode::kRepeatedText, 1,
        "string " + number +
            " given another text line apart from its earlier ones (first in "
            "line " +
            Number(use.first_text_line) + "): mivotac joins their texts")
        .related = {Earlier(use.first_text_line, "the first text line of string " + number)};
  } else if (use.first_text_line == 0) {
    use.first_text_line = line_;
    use.first_text_line_text = line_text_;
  }
  // Set after the test above, which needs to know whether the run was still open when this line
  // came.
  text_run_ = tag.number;
  if (before + expanded > kLineCapacity) {
    // The column of the first byte lost: the shortest part of the value that expands beyond
    // what still fits.
    const std::size_t keep = kLineCapacity - std::min(before, kLineCapacity);
    // Lengthens the part byte by byte until its expansion no longer fits. With 250 bytes stored, 5
    // fit; in a value without escapes k stops at 6, and column rest + 7 is its sixth byte. The
    // bound on k ends the loop at the value's last byte.
    std::size_t k = 1;
    while (k < value.size() && ExpandEscapes(value.substr(0, k)).size() <= keep) ++k;
    Add(FindingCode::kTextCut, split.value.rest + 1 + k,
        std::string(before != 0 ? "joined text" : "text") + " of string " + number +
            " is cut at 255 bytes: its last " + Number(before + expanded - kLineCapacity) +
            " are lost");
  }
}

void Checker::End(const LineScanner& scanner, const Observer& observer, int read_error) {
  if (observer.bytes_after_mark_ && *observer.bytes_after_mark_ != 0) {
    std::uint64_t column = 1;
    if (last_ending_ == LineScanner::Ending::kEofMark) {
      // The mark ended a line that was still handed out, so it stands right behind that line's
      // bytes.
      column = last_length_ + 1;
    } else {
      // The mark stands at the start of a line that was never handed out. Moving line_ on makes
      // Add flush the line before, and the cleared text keeps that line from being shown with this
      // finding.
      line_ = scanner.physical_line() + 1;
      line_text_.clear();
    }
    Add(FindingCode::kAfterEofMark, column,
        "end-of-file mark (0x1A): mivotac ignores the " + Number(*observer.bytes_after_mark_) +
            " bytes after it");
  }
  // Add flushes only when another line begins, so the findings of the last line are still held
  // here and would otherwise be lost.
  FlushLine();
  if (read_error != 0) {
    AddUnlined(FindingCode::kReadError,
               WithReason("cannot read after line " + Number(scanner.physical_line()), read_error));
    // Leaves `complete` unset, which also keeps CheckSource from calling Output. The missing
    // keywords are not reported either, as they might stand in the part that could not be read.
    return;
  }
  check_.complete = true;
  const LanguageHeader& header = check_.record.header;
  if (keyword_line_[IndexOf(Keyword::kProgName)] == 0) {
    AddUnlined(FindingCode::kMissingKeyword,
               "no PROGNAME: line: the output name is " + QuotedText(OutputName(header)));
  }
  if (keyword_line_[IndexOf(Keyword::kLangId)] == 0) {
    AddUnlined(FindingCode::kMissingKeyword,
               "no LANGID: line: the output name is " + QuotedText(OutputName(header)));
  }
}

void Checker::Output(const SourceIdentity& identity) {
  const LanguageRecord& record = check_.record;
  const std::string name = OutputName(record.header);
  // mivotac writes the language file into the directory of its source.
  check_.output_path = std::string(SplitPath(check_.path).dir) + name;

  if (const auto fault = FindOutputNameFault(record.header)) {
    // A name with a fault is reported for that alone; whether it is the source itself is asked for
    // the others, and not when is_itself is empty.
    AddUnlined(FindingCode::kOutputName,
               OutputNameFaultText(record.header, *fault) + ": mivotac refuses to write it");
  } else if (identity.is_itself && identity.is_itself(check_.output_path)) {
    AddUnlined(FindingCode::kSameFile,
               "output name " + QuotedText(name) +
                   " names this source itself: mivotac refuses to overwrite it");
  }

  // The writer's own limit, with the string that first passes it.
  const TextArea area = MeasureTextArea(record);
  if (area.beyond_limit) AddUnlined(FindingCode::kTooLarge, TooLargeText(*area.beyond_limit));
  check_.text_bytes = area.size;
  // Nearness is reported for texts that still fit; past the limit the error above stands alone.
  if (!area.beyond_limit && check_.text_bytes > kNearOffsetLimit) {
    char share[16];
    std::snprintf(share, sizeof share, "%.1f",
                  100.0 * static_cast<double>(check_.text_bytes) / kMaxOffset);
    AddUnlined(FindingCode::kNearLimit, "the texts use " + Number(check_.text_bytes) +
                                            " of the 65,535 bytes (" + share +
                                            "%) that the offsets of the language file can reach");
  }
}

}  // namespace

void CountPlaceholders(std::string_view text, PlaceholderCounts& counts) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    // The ++i takes the byte after "%" along, known or not, so in "%%s" the second "%" belongs to
    // the first and "s" is not looked up. The place of an id in kPlaceholderIds is also its place
    // in `counts`. A "%" at the very end is never reached.
    const std::size_t id = kPlaceholderIds.find(text[++i]);
    if (id != std::string_view::npos) ++counts[id];
  }
}

std::optional<LoneLf> FindLoneLf(std::string_view bytes) {
  MemorySource source(bytes);
  Observer observer;
  LineScanner scanner(source, &observer);
  Str255 line;
  // Uses the same scanner and observer as CheckSource, so both see the same line ends. It stops at
  // the first line with a lone LF, and a read error ends the search like the end of the source.
  while (scanner.Next(line) == LineScanner::Result::kLine) {
    if (auto lone_lf = LoneLfOf(scanner.physical_line(), scanner.ending(), observer)) {
      return lone_lf;
    }
  }
  return std::nullopt;
}

std::string LoneLfText(const LoneLf& lone_lf) {
  std::string text = "line end LF without CR: mivotac reads ";
  text += lone_lf.to_end ? "the rest of the file" : "everything up to the next CR";
  text += " as one line (" + Number(lone_lf.count) +
          " LF in it; save the file with CR LF line ends, as 'mivota convert --crlf FILE -o "
          "FILE' does)";
  return text;
}

std::string OutputNameFaultText(const LanguageHeader& header, OutputNameFault fault) {
  std::string text = "output name ";
  text += QuotedText(OutputName(header));
  text += ' ';
  text += Describe(fault);
  return text;
}

std::string TooLargeText(const TextArea::Beyond& beyond) {
  return "the texts pass the 65,535-byte offset limit of the language file: string " +
         Number(beyond.number) + " would begin at byte " + Number(beyond.offset) +
         " of the text area";
}

std::unique_ptr<SourceCheck> CheckSource(const std::string& path, const SourceIdentity& identity,
                                         ByteSource& bytes, FindingSink& sink,
                                         const std::function<int()>& read_error) {
  // Made before the Checker, which holds a reference to it and fills it until this function
  // returns it.
  auto check = std::make_unique<SourceCheck>();
  check->path = path;
  Checker checker(*check, sink);
  Observer observer;
  LineScanner scanner(bytes, &observer);
  Str255 line;
  bool failed = false;
  for (bool more = true; more;) {
    switch (scanner.Next(line)) {
      case LineScanner::Result::kEnd:
        more = false;
        break;
      case LineScanner::Result::kReadError:
        more = false;
        failed = true;
        break;
      case LineScanner::Result::kLine:
        // `line` and the observer's notes are reused for the next line, so the Checker copies what
        // it needs to keep.
        checker.Line(line, scanner.physical_line(), scanner.line_no(), scanner, observer);
        break;
    }
  }
  // A failed read without an error number of its own still ends the check.
  const int reason = failed && read_error ? read_error() : 0;
  checker.End(scanner, observer, failed ? (reason != 0 ? reason : EIO) : 0);
  // After a failed read the record holds just a part of the source, so its output name and text
  // size would say nothing about the whole.
  if (check->complete) checker.Output(identity);
  return check;
}

std::uint64_t ValuesDigest(std::uint64_t digest, std::string_view value) {
  // The xor comes before the multiplication, which wraps modulo 2^64, so the order of the bytes
  // matters as well as their values.
  const auto add = [&digest](unsigned char byte) { digest = (digest ^ byte) * 1099511628211u; };
  // The length goes in first, as eight bytes from the lowest up. It marks where each value ends:
  // "ab" then "c" and "a" then "bc" feed different bytes, though their texts join to the same.
  for (std::size_t size = value.size(), i = 0; i < 8; ++i, size >>= 8) {
    add(static_cast<unsigned char>(size & 0xFF));
  }
  for (const char c : value) add(static_cast<unsigned char>(c));
  return digest;
}

}  // namespace mivota::tool
