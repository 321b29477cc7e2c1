#include "tools/pseudo/pseudo.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>
#include <vector>

#include "langdata/language_file.h"
#include "langdata/layout.h"
#include "langdata/record.h"
#include "source/byte_source.h"
#include "source/escapes.h"
#include "source/keywords.h"
#include "source/line_scanner.h"
#include "source/placeholders.h"
#include "source/reader.h"
#include "source/string_line.h"
#include "textutil/cp437.h"
#include "textutil/textutil.h"

namespace mivota::pseudo {
namespace {

// The bytes mivotac reads of a line, and so the most a line may grow to.
constexpr std::size_t kLineRoom = Str255::kCapacity;

// The byte of a character of code page 437, asked of the code page's own table.
unsigned char Cp437(char32_t c) { return *UnicodeToCp437(c); }

// Each letter that code page 437 holds with an accent of the same shape, and that letter.
constexpr std::array<std::pair<char, char32_t>, 14> kAccented = {{
    {'a', U'\u00E5'},  // a ring
    {'c', U'\u00E7'},  // c cedilla
    {'e', U'\u00E9'},  // e acute
    {'i', U'\u00EE'},  // i circumflex
    {'n', U'\u00F1'},  // n tilde
    {'o', U'\u00F6'},  // o diaeresis
    {'u', U'\u00FC'},  // u diaeresis
    {'y', U'\u00FF'},  // y diaeresis
    {'A', U'\u00C5'},
    {'C', U'\u00C7'},
    {'E', U'\u00C9'},
    {'N', U'\u00D1'},
    {'O', U'\u00D6'},
    {'U', U'\u00DC'},
}};

const std::array<unsigned char, 256>& LetterTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (std::size_t c = 0; c < t.size(); ++c) t[c] = static_cast<unsigned char>(c);
    for (const auto& [letter, accented] : kAccented) {
      t[static_cast<unsigned char>(letter)] = Cp437(accented);
    }
    return t;
  }();
  return table;
}

// The pairs of brackets, in the order they are taken: the first that the base's header does
// not use for brackets of its own.
struct Brackets {
  char open, close;
};
Brackets ChooseBrackets(const LanguageHeader& header) {
  static constexpr std::array<std::pair<char32_t, char32_t>, 2> kPairs = {{
      {U'\u00AB', U'\u00BB'},  // « »
      {U'\u2310', U'\u00AC'},  // ⌐ ¬
  }};
  for (const auto& [open, close] : kPairs) {
    const unsigned char o = Cp437(open), c = Cp437(close);
    const auto used = [&header](unsigned char b) {
      return b == header.BrackLeft || b == header.BrackRight;
    };
    if (!used(o) && !used(c)) return {static_cast<char>(o), static_cast<char>(c)};
  }
  // Two bytes cannot take up both pairs.
  return {};
}

bool IsSpaceOrBreak(unsigned char c) { return c == ' ' || c == 0xFF || c == '\r' || c == '\n'; }
bool IsEndPunctuation(unsigned char c) { return c == '.' || c == ':' || c == '?' || c == '!'; }

// One step of the expansion of a text line's value: the bytes [begin, end) of the value and the
// byte it gives (0 for none).
struct Step {
  std::size_t line;  // the index of the line among the string's text lines
  std::size_t begin, end;
  unsigned char produced;
};

// A place between two bytes of a text line's value.
struct Place {
  std::size_t line;
  std::size_t at;
  friend auto operator<=>(const Place&, const Place&) = default;
};

struct SourceLine {
  std::size_t begin = 0;   // where it begins in the base
  std::size_t length = 0;  // its bytes, the line end left out
  std::size_t ending = 0;  // the bytes of its line end
  std::string read;        // the bytes mivotac reads of it: the first 255
  enum class Kind { kAsItIs, kLangId, kText } kind = Kind::kAsItIs;
  std::size_t value_begin = 0, value_end = 0;                // within `read`
  std::size_t room = 0;                                      // what the line may grow by
  std::string value;                                         // the new value, letters replaced
  std::vector<std::pair<std::size_t, std::string>> inserts;  // in the value, in order
  // The places of the value between whose bytes nothing changes what the escapes and
  // placeholders take: not inside an escape, not between a "%" and its identifier.
  std::vector<bool> safe;
};

struct PseudoString {
  std::vector<std::size_t> lines;  // its text lines, in source order
  std::size_t stored = 0;          // the bytes its text would have uncut, key texts included
  std::size_t length = 0;          // the bytes of its text lines
  std::optional<Place> open, close;
  std::size_t padding = 0;
  bool bracketed = false;
};

// The bytes of `value` that the placeholder check takes as the identifier after a "%".
std::vector<bool> IdentifierPlaces(std::string_view value) {
  std::vector<bool> identifier(value.size(), false);
  for (std::size_t at = 0; at < value.size();) {
    if (value[at] == '%' && !PlaceholderFault(value, at)) {
      identifier[at + 1] = true;
      at += 2;
    } else {
      ++at;
    }
  }
  return identifier;
}

// The steps of `value` as the escape expansion walks it, and in `safe` the places of it where a
// byte may go in without changing what the escapes and placeholders take: the start of a step
// that is no identifier of a placeholder (`identifier`), and the end unless the last step would
// take what comes after it (a "^" that ends the value, a "#" with fewer than two bytes after it).
std::vector<Step> WalkValue(std::string_view value, std::size_t line,
                            const std::vector<bool>& identifier, std::vector<bool>& safe) {
  safe.assign(value.size() + 1, false);
  std::vector<Step> steps;
  for (std::size_t at = 0; at < value.size();) {
    const EscapeStep step = ExpandStep(value, at);
    safe[at] = !identifier[at];
    steps.push_back({line, at, at + step.used, step.produced});
    at += step.used;
  }
  const bool open_end =
      !steps.empty() &&
      ((value[steps.back().begin] == '^' && steps.back().end - steps.back().begin == 1) ||
       (value[steps.back().begin] == '#' && steps.back().end - steps.back().begin < 3));
  safe[value.size()] = !open_end;
  return steps;
}

std::optional<Error> CheckLanguage(const Options& options, const LanguageHeader& base) {
  const std::string_view id = options.langid;
  const auto refuse = [](std::string code, std::string text) {
    return Error{Error::Input::kOptions, 0, std::move(code), std::move(text)};
  };
  if (id.empty()) return refuse("langid-empty", "the language is empty: give 1 to 3 bytes");
  if (id.size() > kLangIdRoom) {
    return refuse("langid-too-long", "the language '" + std::string(id) +
                                         "' has more than 3 bytes, which mivotac would cut");
  }
  if (HoldsLineEndByte(id)) {
    return refuse("unwritable-byte",
                  "the language holds " + NamedLineEndBytes() + ", which ends a line");
  }
  const Str255 compiled = UpStr(id);
  if (const auto fault = FindOutputNameFault(base.ProgName.view(), compiled.view())) {
    return refuse("output-name", "the output name of the language '" + std::string(id) + "' " +
                                     std::string(Describe(*fault)) + ": mivotac refuses it");
  }
  if (compiled.view() == base.LangId.view()) {
    return refuse("same-output", "the language '" + std::string(id) +
                                     "' is the base's: the pseudo-language's language file "
                                     "would replace the base's (give another with --langid)");
  }
  return std::nullopt;
}

}  // namespace

unsigned char PseudoLetter(unsigned char c) { return LetterTable()[c]; }

std::string Padding(std::size_t size) {
  static const char dot = static_cast<char>(Cp437(U'\u00B7'));
  std::string padding(size, dot);
  for (std::size_t i = 5; i < size; i += 6) padding[i] = ' ';
  return padding;
}

std::optional<Error> MakePseudoSource(std::string_view base, const Options& options,
                                      std::string& source, Summary* summary) {
  // The base as mivotac reads it: its header, and the text area its language file has.
  LanguageRecord record;
  {
    MemorySource bytes(base);
    if (const std::optional<Failure> failure = ReadSource(bytes, record)) {
      const MessageInfo info = Describe(failure->message);
      return Error{Error::Input::kBase, failure->line_no, "rejected", std::string(info.text)};
    }
  }
  if (auto error = CheckLanguage(options, record.header)) return error;
  const Brackets brackets = ChooseBrackets(record.header);

  // The lines, cut as mivotac cuts them, and what each is.
  std::vector<SourceLine> lines;
  std::map<std::uint16_t, PseudoString> strings;
  std::optional<std::size_t> first_header_line;  // where a missing LANGID: goes
  bool has_langid = false;
  std::size_t end_of_lines = 0;
  {
    MemorySource bytes(base);
    LineScanner scanner(bytes);
    Str255 read;
    std::size_t at = 0;
    while (scanner.Next(read) == LineScanner::Result::kLine) {
      SourceLine line;
      line.begin = at;
      line.length = scanner.physical_length();
      line.ending = scanner.ending_length();
      at += line.length + line.ending;
      line.read = std::string(read.view());
      line.room = kLineRoom - line.read.size();
      const std::string_view text = line.read;
      if (!IsSkippedLine(text)) {
        const SourceLineSplit split = SplitSourceLine(text);
        if (split.value.fault == QuoteFault::kNone) {
          if (!first_header_line) first_header_line = lines.size();
          const std::string_view value =
              text.substr(split.value.begin, split.value.end - split.value.begin);
          line.value_begin = split.value.begin;
          line.value_end = split.value.end;
          if (const auto keyword = LookupKeyword(split.tag.view())) {
            if (*keyword == Keyword::kLangId) {
              line.kind = SourceLine::Kind::kLangId;
              has_langid = true;
            }
          } else if (const StringTag tag = ParseStringTag(split.tag.view()); !tag.fault) {
            PseudoString& string = strings[tag.number];
            if (tag.key_line) {
              string.stored += ExpandEscapes(value).size() + 1;
            } else {
              line.kind = SourceLine::Kind::kText;
              line.value = std::string(value);
              string.lines.push_back(lines.size());
            }
          }
        }
      }
      lines.push_back(std::move(line));
    }
    end_of_lines = at;
  }

  // Each text: its steps, where its brackets go, which letters are replaced.
  const auto& letters = LetterTable();
  for (auto& [number, string] : strings) {
    std::vector<Step> steps;
    for (std::size_t k = 0; k < string.lines.size(); ++k) {
      SourceLine& line = lines[string.lines[k]];
      const std::vector<bool> identifier = IdentifierPlaces(line.value);
      const std::vector<Step> of_line = WalkValue(line.value, k, identifier, line.safe);
      for (const Step& step : of_line) {
        if (step.produced != 0) ++string.length;
        if (step.end - step.begin == 1 && !identifier[step.begin]) {
          auto& c = line.value[step.begin];
          c = static_cast<char>(letters[static_cast<unsigned char>(c)]);
        }
      }
      steps.insert(steps.end(), of_line.begin(), of_line.end());
    }
    string.stored += string.length;

    const auto first = std::find_if(steps.begin(), steps.end(), [](const Step& s) {
      return s.produced != 0 && !IsSpaceOrBreak(s.produced);
    });
    if (first == steps.end()) continue;  // nothing but spaces and line breaks
    const auto last = std::find_if(steps.rbegin(), steps.rend(), [](const Step& s) {
      return s.produced != 0 && !IsSpaceOrBreak(s.produced) && !IsEndPunctuation(s.produced);
    });
    if (last == steps.rend()) continue;  // and end punctuation
    // The first safe place at or after the body's start, the last at or before its end.
    std::vector<Place> safe;
    for (std::size_t k = 0; k < string.lines.size(); ++k) {
      const SourceLine& line = lines[string.lines[k]];
      for (std::size_t at = 0; at < line.safe.size(); ++at) {
        if (line.safe[at]) safe.push_back({k, at});
      }
    }
    const Place start{first->line, first->begin}, end{last->line, last->end};
    const auto open = std::lower_bound(safe.begin(), safe.end(), start);
    const auto close = std::upper_bound(safe.begin(), safe.end(), end);
    if (open == safe.end() || close == safe.begin() || *std::prev(close) < *open) continue;
    string.open = *open;
    string.close = *std::prev(close);
  }

  // The growth, within the limits: first the brackets of every string, then the padding.
  const std::size_t base_text_bytes = MeasureTextArea(record).size;
  std::size_t budget = kNearOffsetLimit - std::min(kNearOffsetLimit, base_text_bytes);
  std::optional<std::size_t> stopped_at;
  const auto room_of = [](const PseudoString& s) {
    return kMaxTextLength - std::min(kMaxTextLength, s.stored);
  };
  for (auto& [number, string] : strings) {
    if (!string.open) continue;
    SourceLine& open_line = lines[string.lines[string.open->line]];
    SourceLine& close_line = lines[string.lines[string.close->line]];
    const bool one_line = &open_line == &close_line;
    const bool fits =
        room_of(string) >= 2 &&
        (one_line ? open_line.room >= 2 : open_line.room >= 1 && close_line.room >= 1);
    if (!fits) continue;
    if (budget < 2) {
      if (!stopped_at) stopped_at = number;
      continue;
    }
    budget -= 2;
    string.stored += 2;
    --open_line.room;
    --close_line.room;
    string.bracketed = true;
  }
  for (auto& [number, string] : strings) {
    if (!string.bracketed) continue;
    const std::size_t wanted = PaddingFor(string.length);
    SourceLine& close_line = lines[string.lines[string.close->line]];
    const std::size_t fits = std::min({wanted, room_of(string), close_line.room});
    const std::size_t padding = std::min(fits, budget);
    if (padding < fits) stopped_at = std::min(stopped_at.value_or(number), std::size_t{number});
    budget -= padding;
    string.stored += padding;
    close_line.room -= padding;
    string.padding = padding;
  }
  for (auto& [number, string] : strings) {
    if (!string.bracketed) continue;
    lines[string.lines[string.open->line]].inserts.push_back(
        {string.open->at, std::string(1, brackets.open)});
    lines[string.lines[string.close->line]].inserts.push_back(
        {string.close->at, Padding(string.padding) + brackets.close});
  }

  // The new source: every line as it is but the values that change.
  const std::string langid_line = "LANGID: \"" + options.langid + "\"\r\n";
  source.clear();
  source.reserve(base.size() + base.size() / 2);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const SourceLine& line = lines[i];
    if (!has_langid && first_header_line == i) source += langid_line;
    const std::string_view whole = base.substr(line.begin, line.length + line.ending);
    if (line.kind == SourceLine::Kind::kAsItIs) {
      source += whole;
      continue;
    }
    std::string value;
    if (line.kind == SourceLine::Kind::kLangId) {
      value = options.langid;
    } else {
      std::size_t from = 0;
      for (const auto& [at, bytes] : line.inserts) {
        value.append(line.value, from, at - from);
        value += bytes;
        from = at;
      }
      value.append(line.value, from);
    }
    std::string rewritten =
        line.read.substr(0, line.value_begin) + value + line.read.substr(line.value_end);
    if (rewritten.size() > kLineRoom) {
      // Only a LANGID: line with a short value and a long remark: without its remark.
      rewritten = line.read.substr(0, line.value_begin) + value + '"';
    }
    // The bytes beyond the 255 that mivotac reads, and the line end; a line that changes its
    // length keeps only its line end, so that none of those bytes comes to be read.
    const std::string_view beyond = whole.substr(line.read.size());
    source += rewritten;
    source += rewritten.size() == line.read.size() ? beyond
                                                   : beyond.substr(line.length - line.read.size());
  }
  if (!has_langid && !first_header_line) source.insert(0, langid_line);
  source += base.substr(end_of_lines);

  if (summary != nullptr) {
    *summary = {};
    for (const auto& [number, string] : strings) {
      if (string.bracketed) ++summary->bracketed;
    }
    summary->base_text_bytes = base_text_bytes;
    summary->text_bytes =
        base_text_bytes + (kNearOffsetLimit - std::min(kNearOffsetLimit, base_text_bytes)) - budget;
    summary->stopped_at = stopped_at;
  }
  return std::nullopt;
}

}  // namespace mivota::pseudo
