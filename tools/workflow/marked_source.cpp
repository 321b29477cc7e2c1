#include "tools/workflow/marked_source.h"

#include <algorithm>
#include <memory>

#include "langdata/layout.h"
#include "source/escapes.h"
#include "source/line_scanner.h"
#include "source/placeholders.h"
#include "source/reader.h"
#include "source/string_line.h"
#include "textutil/textutil.h"
#include "tools/dump/source_writer.h"

namespace mivota::workflow {

std::string TagText(const Tag& tag) {
  switch (tag.kind) {
    case Tag::Kind::kText:
      return std::to_string(tag.number) + ":";
    case Tag::Kind::kKey:
      return std::to_string(tag.number) + "+";
    case Tag::Kind::kKeyword:
      return std::string(InfoOf(tag.keyword).tag);
  }
  return "";
}

std::string MarkLine(MarkKind kind, const Tag& tag, std::string_view meaning) {
  std::string line = ";";
  // The enumerators of MarkKind are the mark characters themselves. kReview with string 12 and the
  // meaning OLD gives ;! 12: "OLD".
  line += static_cast<char>(kind);
  line += ' ';
  line += TagText(tag);
  line += " \"";
  line += dump::EncodeText(meaning);
  line += '"';
  return line;
}

std::string TextMeaning(std::string_view text) {
  std::string checked(text);
  for (std::size_t i = checked.find('%'); i != std::string::npos; i = checked.find('%', i)) {
    if (PlaceholderFault(checked, i)) {
      // Only the refused "%" is stepped over, so the byte after it is still examined: in "%%e" the
      // first "%" is left alone and the second begins a placeholder, which gives "%%E".
      ++i;
      continue;
    }
    checked[i + 1] = StoredIdentifier(checked[i + 1]);
    i += 2;  // the identifier is never itself the start of a placeholder
  }
  // Escapes are expanded in a second pass, so a byte that an escape produces is not scanned as
  // part of a placeholder. The loop relies on each step using at least one byte.
  std::string meaning;
  for (std::size_t i = 0; i < checked.size();) {
    const EscapeStep step = ExpandStep(checked, i);
    if (step.produced != 0) meaning += static_cast<char>(step.produced);
    i += step.used;
  }
  return meaning;
}

std::string KeyMeaning(std::string_view text) {
  std::string meaning = TextMeaning(text);
  // Upper-casing comes last: done before the expansion, it would change the letters of escapes and
  // miss the bytes they produce.
  UpStrInPlace(meaning.data(), meaning.size());
  return meaning;
}

std::string KeywordBytes(Keyword keyword, std::string_view value) {
  LanguageHeader header;
  AssignKeyword(header, keyword, value);
  switch (keyword) {
    case Keyword::kLangId:
      return std::string(header.LangId.view());
    case Keyword::kProgName:
      return std::string(header.ProgName.view());
    case Keyword::kEnter:
      return std::string(header.Enter.view());
    default:
      break;
  }
  // Set on a header of zeros, a one-byte setting is the one of them that is not 0x00.
  for (const std::uint8_t byte :
       {header.YesDef, header.NoDef, header.StopDef, header.YesNorm, header.NoNorm, header.StopNorm,
        header.BrackRight, header.BrackLeft}) {
    if (byte != 0) return std::string(1, static_cast<char>(byte));
  }
  return std::string(1, '\0');
}

std::string KeywordMeaning(Keyword keyword, std::string_view value) {
  std::string stored = KeywordBytes(keyword, value);
  std::erase(stored, '\0');
  return stored;
}

std::string_view SourceLine::Inner() const {
  // ClassifyComment sets `obsolete` only on a line that begins with the prefix, so the substr
  // stays within the line.
  return obsolete ? bytes.substr(kObsoletePrefix.size()) : bytes;
}

const SourceString* MarkedSource::Find(std::uint16_t number) const {
  // The range check must come first, as index_ has no slot above kMaxStringNumber. The pointer
  // returned is into `strings` and does not survive an addition to it.
  if (number > kMaxStringNumber || index_[number] == 0) return nullptr;
  return &strings[static_cast<std::size_t>(index_[number] - 1)];
}

std::string MarkedSource::Meaning(const Part& part) const {
  // A keyword is what its last line sets.
  if (!part.lines.empty() && lines[part.lines.back()].kind == LineKind::kKeyword) {
    return lines[part.lines.back()].meaning;
  }
  // A part without live lines gives "", just as a live empty text does; a caller that must tell
  // them apart looks at part.lines.
  std::string meaning;
  for (const std::size_t i : part.lines) meaning += lines[i].meaning;
  return meaning;
}

std::vector<std::string_view> MarkedSource::Values(const Part& part) const {
  std::vector<std::string_view> values;
  for (const std::size_t i : part.lines) values.push_back(lines[i].value);
  return values;
}

std::optional<SourceLine> MarkedSource::FindMark(const Part& part, MarkKind kind) const {
  for (const std::size_t i : part.marks) {
    SourceLine mark = lines[i];
    if (mark.mark == kind) return mark;
  }
  return std::nullopt;
}

// Narrower than SourceString::live(), which is also true for a string that has marks alone.
bool HasLiveLines(const SourceString& string) {
  return !string.text.lines.empty() ||
         std::any_of(string.keys.begin(), string.keys.end(),
                     [](const Part& key) { return !key.lines.empty(); });
}

std::vector<const Part*> LiveKeys(const SourceString& string) {
  std::vector<const Part*> keys;
  for (const Part& key : string.keys) {
    if (!key.lines.empty()) keys.push_back(&key);
  }
  return keys;
}

namespace {

// The line the compiler sees of a physical line: its first 255 bytes.
std::string_view CompilerView(std::string_view bytes) {
  return bytes.substr(0, std::min(bytes.size(), Str255::kCapacity));
}

// Fills the tag, value and meaning of a string line (text or key) or a keyword line from the
// compiler's split of it; false when it is neither, or its quotes are wrong.
bool ParseLiveLine(std::string_view line, SourceLine& out) {
  // On false `out` may already hold a value, so a caller that goes on must discard it. Keywords
  // are looked up before the tag is tried as a string number.
  const SourceLineSplit split = SplitSourceLine(line);
  if (split.value.fault != QuoteFault::kNone) return false;
  out.value = line.substr(split.value.begin, split.value.end - split.value.begin);
  if (const std::optional<Keyword> keyword = LookupKeyword(split.tag.view())) {
    out.kind = LineKind::kKeyword;
    // Tags compare by all their fields, so the one that does not apply keeps its default;
    // otherwise two tags of the same part could differ.
    out.tag = {Tag::Kind::kKeyword, 0, *keyword};
    out.meaning = KeywordMeaning(*keyword, out.value);
    return true;
  }
  const StringTag parsed = ParseStringTag(split.tag.view());
  if (parsed.fault) return false;
  out.kind = parsed.key_line ? LineKind::kKey : LineKind::kText;
  out.tag = {parsed.key_line ? Tag::Kind::kKey : Tag::Kind::kText, parsed.number};
  out.meaning = parsed.key_line ? KeyMeaning(out.value) : TextMeaning(out.value);
  return true;
}

// A mark: ";", its kind, a space, and a line with a keyword tag (not LANGID:) or a string tag
// that ends in its terminator, and a quoted text. The whole line counts, also beyond 255 bytes.
bool ParseMark(std::string_view line, SourceLine& out) {
  // The size is checked before the three bytes are read. A line of just ";= " passes here with an
  // empty rest and fails at the split.
  if (line.size() < 3 || line[0] != ';' || line[2] != ' ') return false;
  const char kind = line[1];
  if (kind != '=' && kind != '?' && kind != '!') return false;
  const std::string_view rest = line.substr(3);
  const SourceLineSplit split = SplitSourceLine(rest);
  // An empty tag comes from a second space after the kind, so such a line stays a plain comment.
  if (split.tag_end == 0 || split.value.fault != QuoteFault::kNone) return false;
  const std::string_view text = rest.substr(split.value.begin, split.value.end - split.value.begin);
  const std::optional<Keyword> keyword = LookupKeyword(split.tag.view());
  if (keyword == Keyword::kLangId) return false;  // the language is never translated
  if (keyword) {
    out.tag = {Tag::Kind::kKeyword, 0, *keyword};
    // A mark's text is written with escapes even for a keyword, whose live values know none. It is
    // decoded first, then cut and upper-cased as the compiler stores it, so that it compares equal
    // to the live line's meaning.
    out.meaning = KeywordMeaning(*keyword, TextMeaning(text));
  } else {
    const StringTag parsed = ParseStringTag(split.tag.view());
    if (parsed.fault || !parsed.terminated) return false;
    out.tag = {parsed.key_line ? Tag::Kind::kKey : Tag::Kind::kText, parsed.number};
    out.meaning = parsed.key_line ? KeyMeaning(text) : TextMeaning(text);
  }
  out.kind = LineKind::kMark;
  out.mark = static_cast<MarkKind>(kind);
  out.value = text;
  return true;
}

// A comment line: a mark, an obsolete line of a string, or a plain comment.
void ClassifyComment(SourceLine& line) {
  // Set first, so that each early return below leaves a plain comment.
  line.kind = LineKind::kComment;
  if (line.bytes.starts_with(kObsoletePrefix)) {
    const std::string_view inner = line.bytes.substr(kObsoletePrefix.size());
    SourceLine parsed;
    if (!ParseMark(inner, parsed) || parsed.tag.kind == Tag::Kind::kKeyword) {
      // The 255 bytes are counted after the prefix, as the prefix is gone once the line is live
      // again. A mark, tried above, is taken at its full length.
      const std::string_view seen = CompilerView(inner);
      if (IsSkippedLine(seen) || !ParseLiveLine(seen, parsed) ||
          parsed.kind == LineKind::kKeyword) {
        return;
      }
      // What the compiler would make of it, were it live again.
      Str255 text(parsed.value);
      // A fault here does not stop the line from counting as obsolete: with "%X" in its text it is
      // still filed under its string, but with `sound` false.
      parsed.sound = !CheckPlaceholders(text, 0);
    }
    // `parsed` was filled from the text behind the prefix, so what identifies the physical line is
    // copied over before it replaces `line`. Inner() needs the bytes with the prefix.
    parsed.bytes = line.bytes;
    parsed.ending = line.ending;
    parsed.number = line.number;
    parsed.obsolete = true;
    line = std::move(parsed);
    return;
  }
  SourceLine parsed;
  if (!ParseMark(line.bytes, parsed)) return;
  parsed.bytes = line.bytes;
  parsed.ending = line.ending;
  parsed.number = line.number;
  line = std::move(parsed);
}

// Where the compiler's failure on `line` points, and what `mivota check` calls it.
SourceFault DescribeFault(const Failure& failure, std::string_view line, std::size_t number) {
  SourceFault fault;
  fault.line = number;
  fault.column = 1;
  const SourceLineSplit split = SplitSourceLine(line);
  const std::string tag(line.substr(0, split.tag_end));
  switch (failure.message) {
    case Message::kMissingQuote:
      fault.code = "missing-quote";
      fault.column =
          (split.value.fault == QuoteFault::kNoOpeningQuote ? split.value.rest : line.size()) + 1;
      fault.text = split.tag_end == 0 && !line.empty()
                       ? "missing '\"': a line that begins with a space has an empty tag"
                       : "missing '\"': a tag must be followed by a space and a value in "
                         "double quotes";
      break;
    case Message::kUnrecognisedInfo:
      fault.code = "unrecognised-tag";
      fault.text = "unrecognised tag '" + tag + "': neither a keyword nor a string number";
      break;
    case Message::kIllegalStringTag:
      fault.code = "illegal-string-tag";
      fault.text = "illegal string tag '" + tag + "': string numbers run from 1 to " +
                   std::to_string(kMaxStringNumber);
      break;
    case Message::kMissingArgument:
    case Message::kUnknownIdentifier: {
      const std::size_t position = failure.caret ? failure.caret->position : 1;
      fault.column = failure.column;
      if (failure.message == Message::kMissingArgument) {
        fault.code = "missing-argument";
        fault.text = "'%' ends the text: a placeholder needs its identifier";
      } else {
        fault.code = "unknown-placeholder";
        const char identifier = failure.caret ? failure.caret->text[position] : '?';
        fault.text = std::string("unknown placeholder '%") + identifier +
                     "': the placeholders are " + ListedPlaceholders();
      }
      break;
    }
    default:
      fault.code = "unreadable";
      fault.text = std::string(Describe(failure.message).text);
      break;
  }
  return fault;
}

}  // namespace

// Reads a source into its lines and parts.
struct SourceReader {
  // The struct stands outside the unnamed namespace because the header's friend declaration names
  // it; inside, it would be another type, without access to index_.
  MarkedSource& source;
  std::vector<std::size_t> pending_keys;  // key marks of the current run of marks

  // Makes the string when it is first asked for. The number must already have passed
  // ParseStringTag, as it is not checked here. The reference holds only until a call that adds
  // another string.
  SourceString& StringFor(std::uint16_t number) {
    int& index = source.index_[number];
    if (index == 0) {
      source.strings.push_back({});
      source.strings.back().number = number;
      index = static_cast<int>(source.strings.size());
    }
    return source.strings[static_cast<std::size_t>(index - 1)];
  }

  // The key marks of the run that ends before `line`, the line at `at` (nothing: the end of the
  // source): the last group of each string's marks describes the key line at `at` when it is one
  // of that string's; every other group a key part without a live line. A new group begins with
  // a kind the group has already, and an untranslated mark stands alone.
  void EndRun(std::size_t at, const SourceLine* line) {
    const bool key_line = line != nullptr && !line->obsolete && line->kind == LineKind::kKey;
    bool attached = false;
    std::vector<SourceLine> marks;
    marks.reserve(pending_keys.size());
    for (const std::size_t m : pending_keys) marks.push_back(source.lines[m]);
    std::vector<bool> taken(pending_keys.size(), false);
    for (std::size_t k = 0; k < pending_keys.size(); ++k) {
      if (taken[k]) continue;
      const std::uint16_t number = marks[k].tag.number;
      std::vector<Part> groups;
      std::vector<std::vector<MarkKind>> kinds;  // of each group's marks
      for (std::size_t j = k; j < pending_keys.size(); ++j) {
        const SourceLine& mark = marks[j];
        if (taken[j] || mark.tag.number != number) continue;
        taken[j] = true;
        const auto clashes = [&](MarkKind kind) {
          return kind == mark.mark || kind == MarkKind::kUntranslated;
        };
        if (groups.empty() || std::any_of(kinds.back().begin(), kinds.back().end(), clashes) ||
            (mark.mark == MarkKind::kUntranslated && !groups.back().marks.empty())) {
          groups.emplace_back();
          kinds.emplace_back();
        }
        groups.back().marks.push_back(pending_keys[j]);
        kinds.back().push_back(mark.mark);
      }
      if (key_line && number == line->tag.number) {
        groups.back().lines.push_back(at);
        attached = true;
      }
      SourceString& string = StringFor(number);
      for (Part& group : groups) string.keys.push_back(std::move(group));
    }
    pending_keys.clear();
    if (key_line && !attached) StringFor(line->tag.number).keys.push_back({{at}, {}});
  }

  // Sorts line `i`, `line`, into its part.
  void Sort(std::size_t i, const SourceLine& line) {
    if (line.obsolete) {
      EndRun(i, &line);
      StringFor(line.tag.number).obsolete.push_back(i);
      return;
    }
    if (line.kind == LineKind::kMark) {
      if (line.tag.kind == Tag::Kind::kKeyword) {
        source.KeywordPart(line.tag.keyword).marks.push_back(i);
      } else if (line.tag.kind == Tag::Kind::kText) {
        StringFor(line.tag.number).text.marks.push_back(i);
      } else {
        pending_keys.push_back(i);
      }
      return;
    }
    EndRun(i, &line);
    if (line.kind == LineKind::kKeyword) {
      source.KeywordPart(line.tag.keyword).lines.push_back(i);
    } else if (line.kind == LineKind::kText) {
      StringFor(line.tag.number).text.lines.push_back(i);
    }
  }

  void Finish() {
    EndRun(0, nullptr);
    for (SourceString& string : source.strings) Bounds(string);
  }

  void Bounds(SourceString& string) {
    auto note = [&](const std::vector<std::size_t>& indices) {
      for (const std::size_t i : indices) {
        if (!string.first || i < *string.first) string.first = i;
        if (!string.last || i > *string.last) string.last = i;
      }
    };
    note(string.text.lines);
    note(string.text.marks);
    for (const Part& key : string.keys) {
      note(key.lines);
      note(key.marks);
    }
    if (!string.first) return;
    std::size_t top = *string.first;
    while (top > 0 && !source.lines.Obsolete(top - 1) &&
           source.lines.Kind(top - 1) == LineKind::kComment) {
      --top;
    }
    for (std::size_t i = top; i < *string.first; ++i) string.comments.push_back(i);
  }

  // Reads `bytes` as the compiler does, keeps each line and sorts it into its part.
  std::optional<SourceFault> Read(std::string_view bytes) {
    source.bytes = bytes;
    SourceLines& lines = source.lines;
    lines.bytes_ = bytes;
    // As many lines as there are CRs, and one more for a last line without one.
    lines.starts_.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\r')) +
                          1);
    MemorySource memory(bytes);
    LineScanner scanner(memory);
    const auto record = std::make_unique<LanguageRecord>();
    Str255 line;
    std::size_t offset = 0;
    while (scanner.Next(line) == LineScanner::Result::kLine) {
      const std::size_t ending = scanner.ending_length();
      const auto length = static_cast<std::size_t>(scanner.physical_length());
      SourceLine read;
      read.bytes = bytes.substr(offset, length);
      read.ending = bytes.substr(offset + length, ending);
      read.number = static_cast<std::size_t>(scanner.physical_line());
      bool langid = false;
      if (auto fault = ReadSourceLine(*record, scanner.line_no(), read, langid)) return fault;
      if (langid) source.has_langid = true;
      lines.Add(offset, ending, read.kind, read.obsolete);
      Sort(lines.size() - 1, read);
      offset += length + ending;
    }
    lines.end_ = offset;
    source.tail = bytes.substr(offset);
    source.header = record->header;
    Finish();
    return std::nullopt;
  }
};

std::optional<SourceFault> ReadSourceLine(LanguageRecord& record, std::uint16_t line_no,
                                          SourceLine& read, bool& langid) {
  langid = false;
  const std::string_view seen = CompilerView(read.bytes);  // the line the compiler is given
  Str255 handled(seen);
  if (auto failure = HandleSourceLine(handled, line_no, record)) {
    return DescribeFault(*failure, seen, read.number);
  }
  if (seen.empty()) return std::nullopt;
  if (IsSkippedLine(seen)) {
    ClassifyComment(read);
    return std::nullopt;
  }
  ParseLiveLine(seen, read);  // the compiler took it, so it is one of the three
  langid = read.kind == LineKind::kKeyword && read.tag.keyword == Keyword::kLangId;
  return std::nullopt;
}

void SourceLines::Add(std::uint64_t offset, std::size_t ending, LineKind kind, bool obsolete) {
  starts_.push_back(offset | static_cast<std::uint64_t>(kind) << kKindShift |
                    static_cast<std::uint64_t>(obsolete) << kObsoleteShift |
                    static_cast<std::uint64_t>(ending) << kEndingShift);
}

std::string_view SourceLines::Bytes(std::size_t i) const {
  const std::uint64_t end = i + 1 < starts_.size() ? Start(i + 1) : end_;
  return bytes_.substr(Start(i), end - Start(i) - EndingLength(i));
}

std::string_view SourceLines::Ending(std::size_t i) const {
  const std::uint64_t end = i + 1 < starts_.size() ? Start(i + 1) : end_;
  return bytes_.substr(end - EndingLength(i), EndingLength(i));
}

LineKind SourceLines::Kind(std::size_t i) const {
  return static_cast<LineKind>(starts_[i] >> kKindShift & 7);
}

bool SourceLines::Obsolete(std::size_t i) const { return (starts_[i] >> kObsoleteShift & 1) != 0; }

SourceLine SourceLines::operator[](std::size_t i) const {
  SourceLine line;
  line.bytes = Bytes(i);
  line.ending = Ending(i);
  line.number = i + 1;
  const LineKind kind = Kind(i);
  if (kind == LineKind::kBlank) return line;
  // The compiler took the line when it was read; what it is follows from its bytes alone.
  if (kind == LineKind::kComment && !Obsolete(i)) {
    line.kind = kind;
  } else if (IsSkippedLine(CompilerView(line.bytes))) {
    ClassifyComment(line);
  } else {
    ParseLiveLine(CompilerView(line.bytes), line);
  }
  return line;
}

std::optional<SourceFault> ReadMarkedSource(std::string_view bytes, MarkedSource& source) {
  source = MarkedSource{};
  return SourceReader{source, {}}.Read(bytes);
}

}  // namespace mivota::workflow
