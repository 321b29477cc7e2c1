#include "tools/workflow/workflow.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "langdata/language_file.h"
#include "langdata/layout.h"
#include "source/line_scanner.h"
#include "source/reader.h"
#include "textutil/cp437.h"
#include "tools/workflow/marked_source.h"

namespace mivota::workflow {
namespace {

constexpr std::string_view kCrLf = "\r\n";
// The comment that keeps the text of a mark line that an update rewrites.
constexpr std::string_view kWasComment = "; was: ";

Error FromFault(Error::Input input, const SourceFault& fault) {
  return {input, fault.line, fault.column, fault.code, fault.text};
}

struct OutLine {
  std::string bytes;
  std::string ending;
};

// A new line, ended by CR LF.
OutLine NewLine(std::string bytes) { return {std::move(bytes), std::string(kCrLf)}; }

// Joins the lines of a source as they come out: a line that had no line end (the last) gets
// CR LF when lines follow it; what follows the last line (the end-of-file mark and the rest) is
// written as it is.
class LineJoiner {
 public:
  explicit LineJoiner(const Sink& sink, const Sink* line = nullptr) : sink_(sink), line_(line) {}

  void Line(std::string_view bytes, std::string_view ending) {
    if (line_ != nullptr) (*line_)(bytes);
    Flush(false);
    pending_.assign(bytes);
    ending_.assign(ending);
    held_ = true;
  }
  void Finish(std::string_view tail) {
    Flush(true);
    if (!tail.empty()) sink_(tail);
  }

 private:
  void Flush(bool last) {
    if (!held_) return;
    sink_(pending_);
    sink_(ending_.empty() && !last ? kCrLf : std::string_view(ending_));
    held_ = false;
  }

  const Sink& sink_;
  const Sink* line_;
  std::string pending_, ending_;
  bool held_ = false;
};

// The bytes that `render` gives to a sink, in one string of their size.
std::string Collect(const std::function<void(const Sink&)>& render) {
  std::size_t size = 0;
  render([&](std::string_view piece) { size += piece.size(); });
  std::string bytes;
  bytes.reserve(size);
  render([&](std::string_view piece) { bytes += piece; });
  return bytes;
}

// The lines of a source as they come out: each kept, replaced (by none or several lines), and
// with new lines before and after it. Every line that no edit touches comes out as its bytes and
// line end were. Only the lines edited take room.
class Editor {
 public:
  explicit Editor(const MarkedSource& source) : source_(source) {}

  void Replace(std::size_t line, std::vector<OutLine> lines) {
    if (!obsolete_.empty()) obsolete_[line] = false;
    Edit& edit = edits_[line];
    edit.replaced = true;
    edit.replacement = std::move(lines);
  }
  // The line with new bytes and its own line end.
  void Rewrite(std::size_t line, std::string bytes) {
    Replace(line, {{std::move(bytes), std::string(source_.lines.Ending(line))}});
  }
  void Drop(std::size_t line) { Replace(line, {}); }
  // ";~ " in front of the line, its line end kept: a bit of the line, not a copy of it.
  void MakeObsolete(std::size_t line) {
    if (const auto edit = edits_.find(line); edit != edits_.end() && edit->second.replaced) {
      Rewrite(line, std::string(kObsoletePrefix) + std::string(source_.lines.Bytes(line)));
      return;
    }
    if (obsolete_.empty()) obsolete_.resize(source_.lines.size());
    obsolete_[line] = true;
  }
  void Before(std::size_t line, const std::vector<OutLine>& lines) {
    if (!lines.empty()) Append(edits_[line].before, lines);
  }
  void After(std::size_t line, const std::vector<OutLine>& lines) {
    if (!lines.empty()) Append(edits_[line].after, lines);
  }
  void AtEnd(const std::vector<OutLine>& lines) { Append(at_end_, lines); }

  // Where a part of the source stands: before or after one of its lines, or at its end.
  struct Position {
    std::optional<std::size_t> line;  // nothing: the end of the source
    bool before = false;
  };
  void Insert(const Position& at, const std::vector<OutLine>& lines) {
    if (!at.line) {
      AtEnd(lines);
    } else if (at.before) {
      Before(*at.line, lines);
    } else {
      After(*at.line, lines);
    }
  }

  // The new source, to `sink`, and each of its lines (without its end) to `line` when given.
  // The end-of-file mark and what follows it stay at the end.
  void Render(const Sink& sink, const Sink* line = nullptr) const {
    LineJoiner out(sink, line);
    auto emit = [&](const std::vector<OutLine>& lines) {
      for (const OutLine& line : lines) out.Line(line.bytes, line.ending);
    };
    std::string prefixed;
    const auto as_it_is = [&](std::size_t i) {
      if (obsolete_.empty() || !obsolete_[i]) {
        out.Line(source_.lines.Bytes(i), source_.lines.Ending(i));
        return;
      }
      prefixed.assign(kObsoletePrefix);
      prefixed += source_.lines.Bytes(i);
      out.Line(prefixed, source_.lines.Ending(i));
    };
    auto edit = edits_.begin();
    for (std::size_t i = 0; i < source_.lines.size(); ++i) {
      if (edit == edits_.end() || edit->first != i) {
        as_it_is(i);
        continue;
      }
      emit(edit->second.before);
      if (edit->second.replaced) {
        emit(edit->second.replacement);
      } else {
        as_it_is(i);
      }
      emit(edit->second.after);
      ++edit;
    }
    emit(at_end_);
    out.Finish(source_.tail);
  }
  std::string Render() const {
    return Collect([&](const Sink& sink) { Render(sink); });
  }

 private:
  struct Edit {
    std::vector<OutLine> before;
    bool replaced = false;
    std::vector<OutLine> replacement;
    std::vector<OutLine> after;
  };

  static void Append(std::vector<OutLine>& to, const std::vector<OutLine>& lines) {
    to.insert(to.end(), lines.begin(), lines.end());
  }

  const MarkedSource& source_;
  std::map<std::size_t, Edit> edits_;
  std::vector<bool> obsolete_;  // of each line, once one is made obsolete
  std::vector<OutLine> at_end_;
};

Tag TextTag(std::uint16_t number) { return {Tag::Kind::kText, number}; }
Tag KeyTag(std::uint16_t number) { return {Tag::Kind::kKey, number}; }
Tag KeywordTag(Keyword keyword) { return {Tag::Kind::kKeyword, 0, keyword}; }

const SourceString* FindLive(const MarkedSource& source, std::uint16_t number) {
  const SourceString* string = source.Find(number);
  return string != nullptr && HasLiveLines(*string) ? string : nullptr;
}

// A copy of each of a part's base lines, as written.
std::vector<OutLine> Copies(const MarkedSource& base, const Part& part) {
  std::vector<OutLine> lines;
  for (const std::size_t i : part.lines) lines.push_back(NewLine(std::string(base.lines[i].bytes)));
  return lines;
}

State Worse(State a, State b) {
  auto rank = [](State s) { return s == State::kReview ? 2 : s == State::kUntranslated ? 1 : 0; };
  return rank(a) >= rank(b) ? a : b;
}

// What a part is and what its marks and lines should be.
struct Plan {
  State state = State::kTranslated;
  std::optional<std::string> memory, review, untranslated;  // the meanings of the marks
  bool copy_base = false;  // its live lines become (or, without any, get) a copy of the base's
};

// The part `part` of `source` (nothing: the source lacks it) against the base part `base_part`
// of `base`. `revived`: its string came back from obsolete lines.
Plan PlanPart(const MarkedSource& source, const Part* part, const MarkedSource& base,
              const Part& base_part, bool revived, bool fill) {
  Plan plan;
  const std::string base_text = base.Meaning(base_part);
  if (part == nullptr || part->lines.empty()) {
    plan.state = State::kUntranslated;
    plan.untranslated = base_text;
    plan.copy_base = fill;
    return plan;
  }
  const std::optional<SourceLine> untranslated = source.FindMark(*part, MarkKind::kUntranslated);
  if (untranslated) {
    const std::string meaning = source.Meaning(*part);
    if (source.Values(*part) == base.Values(base_part) || meaning == untranslated->meaning) {
      // A copy of the base lines, or of the base text the mark holds: it follows the base when
      // the base says something else now.
      plan.state = State::kUntranslated;
      plan.untranslated = base_text;
      plan.copy_base = meaning != base_text;
      return plan;
    }
  }
  // Translated: from the base text of its untranslated mark, of its memory, or (before the
  // marks) the one there is now.
  const std::optional<SourceLine> memory = source.FindMark(*part, MarkKind::kMemory);
  const std::optional<SourceLine> review = source.FindMark(*part, MarkKind::kReview);
  const std::string& from = untranslated ? untranslated->meaning
                            : memory     ? memory->meaning
                                         : base_text;
  plan.memory = base_text;
  if (review) {
    plan.review = review->meaning;  // the text the translation was made from
  } else if (from != base_text || revived) {
    plan.review = from;
  }
  plan.state = plan.review ? State::kReview : State::kTranslated;
  return plan;
}

// The lines that stand for base line `line` in a new translation: the untranslated mark above
// the first text line of a string and above each key line, and with `fill` the line itself.
std::vector<OutLine> UntranslatedLines(const MarkedSource& base, std::size_t line, bool fill) {
  const SourceLine& base_line = base.lines[line];
  const SourceString& string = *base.Find(base_line.tag.number);
  std::vector<OutLine> lines;
  if (base_line.kind == LineKind::kKey) {
    lines.push_back(
        NewLine(MarkLine(MarkKind::kUntranslated, KeyTag(string.number), base_line.meaning)));
  } else if (line == string.text.lines.front()) {
    lines.push_back(NewLine(
        MarkLine(MarkKind::kUntranslated, TextTag(string.number), base.Meaning(string.text))));
  }
  if (fill) lines.push_back(NewLine(std::string(base_line.bytes)));
  return lines;
}

// Every line of a string of the base, marked untranslated, in the base's order.
std::vector<OutLine> NewString(const MarkedSource& base, const SourceString& string, bool fill) {
  std::vector<std::size_t> indices = string.text.lines;
  for (const Part* key : LiveKeys(string)) indices.push_back(key->lines.front());
  std::sort(indices.begin(), indices.end());
  std::vector<OutLine> lines;
  for (const std::size_t i : indices) {
    const std::vector<OutLine> more = UntranslatedLines(base, i, fill);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  return lines;
}

// A part that the source lacks: its untranslated mark, and with `fill` a copy of its base lines.
std::vector<OutLine> NewPart(const MarkedSource& base, const Part& base_part, const Tag& tag,
                             bool fill) {
  std::vector<OutLine> lines = {
      NewLine(MarkLine(MarkKind::kUntranslated, tag, base.Meaning(base_part)))};
  if (fill) {
    const std::vector<OutLine> copies = Copies(base, base_part);
    lines.insert(lines.end(), copies.begin(), copies.end());
  }
  return lines;
}

// Where the header of a source ends: after its last keyword line (or keyword mark) before the
// first line of a string, else before that line, else after its last keyword line, else at its
// end.
Editor::Position HeaderEnd(const MarkedSource& source) {
  std::optional<std::size_t> first_string, last_keyword, last_keyword_before;
  for (std::size_t i = 0; i < source.lines.size(); ++i) {
    const bool obsolete = source.lines.Obsolete(i);
    const LineKind kind = source.lines.Kind(i);
    const bool keyword_mark =
        kind == LineKind::kMark && source.lines[i].tag.kind == Tag::Kind::kKeyword;
    const bool of_string = obsolete || kind == LineKind::kText || kind == LineKind::kKey ||
                           (kind == LineKind::kMark && !keyword_mark);
    const bool of_keyword = !obsolete && (kind == LineKind::kKeyword || keyword_mark);
    if (of_string && !first_string) first_string = i;
    if (of_keyword) {
      last_keyword = i;
      if (!first_string) last_keyword_before = i;
    }
  }
  if (last_keyword_before) return {last_keyword_before, false};
  if (first_string) return {first_string, true};
  if (last_keyword) return {last_keyword, false};
  return {};
}

// Where a string new in the base (`base.strings[index]`) goes in `source`: after the last line of
// the nearest preceding base string that the source has, else where the header ends.
Editor::Position NewStringPlace(const MarkedSource& base, const MarkedSource& source,
                                std::size_t index, const Editor::Position& header_end) {
  while (index-- > 0) {
    const SourceString& base_string = base.strings[index];
    if (!HasLiveLines(base_string)) continue;
    const SourceString* string = source.Find(base_string.number);
    if (string != nullptr && string->live()) return {*string->last, false};
  }
  return header_end;
}

// Carries out the plan of an existing part: marks that stay are kept where they stand (and
// rewritten when their text changes), the others go; new marks stand directly above the first
// live line, or without one after the marks that stay.
void ApplyPlan(Editor& editor, const MarkedSource& source, const Part& part, const Plan& plan,
               const MarkedSource& base, const Part& base_part, const Tag& tag,
               std::vector<Warning>& warnings) {
  struct Wanted {
    MarkKind kind;
    const std::optional<std::string>& meaning;
    bool placed = false;
  };
  Wanted wanted[] = {{MarkKind::kMemory, plan.memory},
                     {MarkKind::kReview, plan.review},
                     {MarkKind::kUntranslated, plan.untranslated}};
  // An untranslated mark that goes or is rewritten keeps its text where no other line holds it:
  // it is a base text that its copy below shows, or else what a translator typed on it. (A
  // memory holds the base text of the last update by its nature, and a review mark stays.)
  const std::string lines_meaning = part.lines.empty() ? "" : source.Meaning(part);
  const auto keep_text = [&](std::size_t m) {
    const SourceLine& mark = source.lines[m];
    if (mark.mark != MarkKind::kUntranslated || part.lines.empty() ||
        mark.meaning == lines_meaning) {
      return;
    }
    for (const Wanted& w : wanted) {
      if (w.meaning && *w.meaning == mark.meaning) return;
    }
    editor.Before(part.marks.front(),
                  {NewLine(std::string(kWasComment) + std::string(mark.bytes))});
    warnings.push_back(
        {mark.number, 1, "mark-text",
         "this mark holds a text that is neither the base text nor that of its lines (a "
         "translation typed on the mark line?): update keeps the line as the comment '" +
             std::string(kWasComment) +
             "...' and gives the mark its text; a translation belongs on the line below it"});
  };
  std::optional<std::size_t> last_kept;
  for (const std::size_t m : part.marks) {
    const SourceLine& mark = source.lines[m];
    Wanted* match = nullptr;
    for (Wanted& w : wanted) {
      if (w.kind == mark.mark && w.meaning && !w.placed) match = &w;
    }
    if (match == nullptr) {
      keep_text(m);
      editor.Drop(m);
      continue;
    }
    match->placed = true;
    last_kept = m;
    if (mark.meaning != *match->meaning) {
      keep_text(m);
      editor.Rewrite(m, MarkLine(mark.mark, tag, *match->meaning));  // a spelling of it stays
    }
  }
  std::vector<OutLine> lines;
  for (const Wanted& w : wanted) {
    if (w.meaning && !w.placed) lines.push_back(NewLine(MarkLine(w.kind, tag, *w.meaning)));
  }
  if (!part.lines.empty()) {
    const std::size_t first = part.lines.front();
    editor.Before(first, lines);
    if (plan.copy_base) {
      editor.Replace(first, Copies(base, base_part));
      for (std::size_t k = 1; k < part.lines.size(); ++k) editor.Drop(part.lines[k]);
    }
    return;
  }
  if (plan.copy_base) {
    const std::vector<OutLine> copies = Copies(base, base_part);
    lines.insert(lines.end(), copies.begin(), copies.end());
  }
  if (last_kept) {
    editor.After(*last_kept, lines);
  } else {
    editor.Before(part.marks.front(), lines);
  }
}

// ";~ " in front of every line and mark of a part.
void MakeObsolete(Editor& editor, const Part& part) {
  for (const auto* indices : {&part.lines, &part.marks}) {
    for (const std::size_t i : *indices) {
      editor.MakeObsolete(i);
    }
  }
}

// Brings back the obsolete lines of every string that the base has again and the source has no
// live line or mark of: sets their numbers in `revived`, and `bytes` to the source with them
// live (left empty when nothing comes back). Fails for such a line that would not compile.
std::optional<Error> Revive(const MarkedSource& source, const MarkedSource& base,
                            std::vector<bool>& revived, std::string& bytes) {
  Editor editor(source);
  bool any = false;
  for (const SourceString& string : source.strings) {
    if (string.live() || string.obsolete.empty() || !FindLive(base, string.number)) continue;
    for (const std::size_t i : string.obsolete) {
      const SourceLine& line = source.lines[i];
      if (!line.sound) {
        return Error{Error::Input::kSource, line.number, kObsoletePrefix.size() + 1,
                     "obsolete-line",
                     "obsolete line of string " + std::to_string(string.number) +
                         ", which the base has again, would not compile: mend it or delete it"};
      }
      editor.Rewrite(i, std::string(line.Inner()));
    }
    revived[string.number] = true;
    any = true;
  }
  if (any) bytes = editor.Render();
  return std::nullopt;
}

bool HasUnwritableByte(std::string_view value) { return HoldsLineEndByte(value); }

// A keyword line of the base with a new value in place of its own, spacing and remark kept.
std::string WithValue(const SourceLine& line, std::string_view value) {
  const auto begin = static_cast<std::size_t>(line.value.data() - line.bytes.data());
  std::string bytes(line.bytes.substr(0, begin));
  bytes += value;
  bytes += line.bytes.substr(begin + line.value.size());
  return bytes;
}

std::string KeywordLine(Keyword keyword, std::string_view value) {
  return std::string(InfoOf(keyword).tag) + " \"" + std::string(value) + "\"";
}

}  // namespace

State PartState(const MarkedSource& source, const Part* part, const MarkedSource& base,
                const Part& base_part) {
  return PlanPart(source, part, base, base_part, false, false).state;
}

State PartState(const MarkedSource& source, const Part& part) {
  if (part.lines.empty()) return State::kUntranslated;
  if (source.FindMark(part, MarkKind::kReview)) return State::kReview;
  const std::optional<SourceLine> untranslated = source.FindMark(part, MarkKind::kUntranslated);
  if (untranslated && source.Meaning(part) == untranslated->meaning) {
    return State::kUntranslated;
  }
  return State::kTranslated;
}

State StringState(const MarkedSource& source, const SourceString& string, const MarkedSource& base,
                  const SourceString& base_string) {
  State state = State::kTranslated;
  if (!base_string.text.lines.empty()) {
    state = Worse(state, PartState(source, &string.text, base, base_string.text));
  }
  const std::vector<const Part*> base_keys = LiveKeys(base_string);
  for (std::size_t k = 0; k < base_keys.size(); ++k) {
    const Part* key = k < string.keys.size() ? &string.keys[k] : nullptr;
    state = Worse(state, PartState(source, key, base, *base_keys[k]));
  }
  return state;
}

State StringState(const MarkedSource& source, const SourceString& string) {
  State state = string.text.empty() ? State::kTranslated : PartState(source, string.text);
  for (const Part& key : string.keys) state = Worse(state, PartState(source, key));
  return state;
}

namespace {

// The lines of a new translation of `base`, each to `line` with its line end (the base's tail
// not included).
void EmitInit(const MarkedSource& base, const InitOptions& options,
              const std::function<void(std::string_view, std::string_view)>& line_out) {
  const auto emit = [&](const std::vector<OutLine>& lines) {
    for (const OutLine& line : lines) line_out(line.bytes, line.ending);
  };
  const Part& langid = base.KeywordPart(Keyword::kLangId);
  const Part& progname = base.KeywordPart(Keyword::kProgName);
  // The keywords a base lacks: LANGID: before the first keyword (or string), and the given
  // program name after it.
  std::vector<OutLine> added;
  if (langid.lines.empty()) added.push_back(NewLine(KeywordLine(Keyword::kLangId, options.langid)));
  if (progname.lines.empty() && options.progname) {
    added.push_back(NewLine(KeywordLine(Keyword::kProgName, *options.progname)));
  }
  std::optional<std::size_t> at;
  if (!added.empty()) {
    at = langid.lines.empty() ? std::nullopt : std::optional(langid.lines.front());
    for (std::size_t i = 0; i < base.lines.size() && !at; ++i) {
      const LineKind kind = base.lines.Kind(i);
      if (!base.lines.Obsolete(i) &&
          (kind == LineKind::kKeyword || kind == LineKind::kText || kind == LineKind::kKey)) {
        at = i;
      }
    }
  }
  const bool added_after = !langid.lines.empty();
  for (std::size_t i = 0; i < base.lines.size(); ++i) {
    const LineKind kind = base.lines.Kind(i);
    std::vector<OutLine> before;
    std::optional<std::vector<OutLine>> replacement;  // nothing: the line as it is
    if (base.lines.Obsolete(i) || kind == LineKind::kMark) {
      replacement.emplace();
    } else if (kind == LineKind::kKeyword) {
      const SourceLine line = base.lines[i];
      const Keyword keyword = line.tag.keyword;
      const Part& part = base.KeywordPart(keyword);
      const bool first = i == part.lines.front();
      const auto rewritten = [&](std::string_view value) {
        return std::vector<OutLine>{{WithValue(line, value), std::string(line.ending)}};
      };
      if (keyword == Keyword::kLangId) {
        replacement = first ? rewritten(options.langid) : std::vector<OutLine>{};
      } else if (keyword == Keyword::kProgName && options.progname) {
        if (first) {
          before.push_back(
              NewLine(MarkLine(MarkKind::kMemory, KeywordTag(keyword), base.Meaning(part))));
          replacement = rewritten(*options.progname);
        } else {
          replacement.emplace();
        }
      } else if (first) {
        before.push_back(
            NewLine(MarkLine(MarkKind::kUntranslated, KeywordTag(keyword), base.Meaning(part))));
      }
    } else if (kind == LineKind::kText || kind == LineKind::kKey) {
      replacement = UntranslatedLines(base, i, options.fill);
    }
    if (at == i && !added_after) before.insert(before.end(), added.begin(), added.end());
    emit(before);
    if (replacement) {
      emit(*replacement);
    } else {
      line_out(base.lines.Bytes(i), base.lines.Ending(i));
    }
    if (at == i && added_after) emit(added);
  }
  if (!added.empty() && !at) emit(added);
}

}  // namespace

std::optional<Error> NewTranslation::Make(std::string_view base_bytes, const InitOptions& options) {
  const auto refuse = [](std::string code, std::string text) {
    return Error{Error::Input::kOptions, 0, 0, std::move(code), std::move(text)};
  };
  if (options.langid.empty()) return refuse("langid-empty", "the language is empty");
  if (options.langid.size() > kLangIdRoom) {
    return refuse("langid-too-long", "the language '" + options.langid +
                                         "' is longer than 3 bytes, which LANGID: keeps");
  }
  if (options.progname && options.progname->size() > kProgNameRoom) {
    return refuse("progname-too-long", "the program name '" + *options.progname +
                                           "' is longer than 8 bytes, which PROGNAME: keeps");
  }
  if (HasUnwritableByte(options.langid) ||
      (options.progname && HasUnwritableByte(*options.progname))) {
    return refuse(
        "unwritable-byte",
        NamedLineEndBytes() + " cannot stand in a keyword line: it ends the line or the source");
  }
  if (auto fault = ReadMarkedSource(base_bytes, base_)) {
    return FromFault(Error::Input::kBase, *fault);
  }
  options_ = options;

  // The new source read as the compiler reads it, line by line as it is made, for the output
  // name it gives. No line of it holds a CR or 0x1A, so each is one physical line.
  const auto record = std::make_unique<LanguageRecord>();
  std::optional<SourceFault> fault;
  std::size_t number = 0;
  EmitInit(base_, options_, [&](std::string_view bytes, std::string_view ending) {
    if (fault) return;
    SourceLine line;
    line.bytes = bytes;
    line.ending = ending;
    line.number = ++number;
    bool langid = false;
    fault = ReadSourceLine(*record, static_cast<std::uint16_t>(number), line, langid);
  });
  if (fault) return FromFault(Error::Input::kOptions, *fault);
  MarkedSource made;
  made.header = record->header;
  return CheckOutputName(made, &base_);
}

void NewTranslation::Write(const Sink& sink) const {
  LineJoiner out(sink);
  EmitInit(base_, options_,
           [&](std::string_view bytes, std::string_view ending) { out.Line(bytes, ending); });
  out.Finish(base_.tail);
}

std::optional<Error> Init(std::string_view base_bytes, const InitOptions& options,
                          std::string& result) {
  NewTranslation made;
  if (auto error = made.Make(base_bytes, options)) return error;
  result = Collect([&](const Sink& sink) { made.Write(sink); });
  return std::nullopt;
}

std::optional<Error> CheckOutputName(const MarkedSource& source, const MarkedSource* base) {
  const auto refuse = [](std::string code, std::string text) {
    return Error{Error::Input::kOptions, 0, 0, std::move(code), std::move(text)};
  };
  const std::string output = OutputName(source.header);
  if (const auto fault = FindOutputNameFault(source.header)) {
    return refuse("output-name", "the output name '" + output + "' " +
                                     std::string(Describe(*fault)) +
                                     ", so mivotac would refuse to write the file");
  }
  if (base != nullptr && output == OutputName(base->header)) {
    return refuse("same-output", "the output name '" + output +
                                     "' is the base's: compiling the translation would "
                                     "overwrite the base language's file");
  }
  return std::nullopt;
}

// What an update holds: both sources read, the source again with its revived lines when there
// are any, and the edits of its lines.
struct UpdatedSource::State {
  MarkedSource base, source;
  std::string revived_bytes;
  std::optional<Editor> editor;
};

UpdatedSource::UpdatedSource() : state_(std::make_unique<State>()) {}
UpdatedSource::~UpdatedSource() = default;

std::optional<Error> UpdatedSource::Make(std::string_view base_bytes, std::string_view source_bytes,
                                         const UpdateOptions& options,
                                         std::vector<Warning>* warnings) {
  std::vector<Warning> found;
  MarkedSource& base = state_->base;
  MarkedSource& source = state_->source;
  if (auto fault = ReadMarkedSource(base_bytes, base)) {
    return FromFault(Error::Input::kBase, *fault);
  }
  if (auto fault = ReadMarkedSource(source_bytes, source)) {
    return FromFault(Error::Input::kSource, *fault);
  }
  if (!source.has_langid) {
    return Error{Error::Input::kSource, 0, 0, "no-langid",
                 "no LANGID: line: a new translation is made with init --langid"};
  }

  std::vector<bool> revived(kMaxStringNumber + 1, false);
  std::string& revived_bytes = state_->revived_bytes;
  if (auto error = Revive(source, base, revived, revived_bytes)) return error;
  if (!revived_bytes.empty()) {
    if (auto fault = ReadMarkedSource(revived_bytes, source)) {
      return FromFault(Error::Input::kSource, *fault);
    }
  }

  Editor& editor = state_->editor.emplace(source);
  const Editor::Position header_end = HeaderEnd(source);
  // The keywords in the base's order, so that those it adds come in that order.
  std::vector<Keyword> keywords;
  for (const KeywordInfo& info : kKeywords) {
    if (info.keyword != Keyword::kLangId && !base.KeywordPart(info.keyword).lines.empty()) {
      keywords.push_back(info.keyword);
    }
  }
  std::sort(keywords.begin(), keywords.end(), [&](Keyword a, Keyword b) {
    return base.KeywordPart(a).lines.front() < base.KeywordPart(b).lines.front();
  });
  for (const Keyword k : keywords) {
    const Part& base_part = base.KeywordPart(k);
    const Part& part = source.KeywordPart(k);
    if (part.empty()) {
      editor.Insert(header_end, NewPart(base, base_part, KeywordTag(k), true));
      continue;
    }
    // The header has no value that says "not translated": keywords are always filled.
    const Plan plan = PlanPart(source, &part, base, base_part, false, true);
    ApplyPlan(editor, source, part, plan, base, base_part, KeywordTag(k), found);
  }

  for (const SourceString& string : source.strings) {
    if (!string.live()) continue;
    const std::uint16_t number = string.number;
    const SourceString* base_string = FindLive(base, number);
    if (base_string == nullptr) {
      MakeObsolete(editor, string.text);
      for (const Part& key : string.keys) MakeObsolete(editor, key);
      continue;
    }
    std::vector<OutLine> missing;  // parts of the base's string that the source lacks
    if (!base_string->text.lines.empty()) {
      if (string.text.empty()) {
        missing = NewPart(base, base_string->text, TextTag(number), options.fill);
      } else {
        const Plan plan =
            PlanPart(source, &string.text, base, base_string->text, revived[number], options.fill);
        ApplyPlan(editor, source, string.text, plan, base, base_string->text, TextTag(number),
                  found);
      }
    } else {
      MakeObsolete(editor, string.text);
    }
    const std::vector<const Part*> base_keys = LiveKeys(*base_string);
    for (std::size_t k = 0; k < std::max(base_keys.size(), string.keys.size()); ++k) {
      if (k >= base_keys.size()) {
        MakeObsolete(editor, string.keys[k]);
      } else if (k >= string.keys.size()) {
        const std::vector<OutLine> lines =
            NewPart(base, *base_keys[k], KeyTag(number), options.fill);
        missing.insert(missing.end(), lines.begin(), lines.end());
      } else {
        const Plan plan =
            PlanPart(source, &string.keys[k], base, *base_keys[k], revived[number], options.fill);
        ApplyPlan(editor, source, string.keys[k], plan, base, *base_keys[k], KeyTag(number), found);
      }
    }
    editor.After(*string.last, missing);
  }

  // Strings new in the base, each in the place NewStringPlace gives it; those of one place in the
  // base's order.
  for (std::size_t i = 0; i < base.strings.size(); ++i) {
    const SourceString& base_string = base.strings[i];
    if (!HasLiveLines(base_string)) continue;
    const SourceString* string = source.Find(base_string.number);
    if (string != nullptr && string->live()) continue;
    editor.Insert(NewStringPlace(base, source, i, header_end),
                  NewString(base, base_string, options.fill));
  }
  // The updated source read as the compiler reads it, line by line as it is made, and held
  // against the source's bytes.
  const auto record = std::make_unique<LanguageRecord>();
  bool refused = false;
  std::size_t number = 0;
  std::string_view rest = source_bytes;
  changed_ = false;
  const Sink compare = [&](std::string_view piece) {
    if (!changed_ && rest.starts_with(piece)) {
      rest.remove_prefix(piece.size());
    } else {
      changed_ = true;
    }
  };
  const Sink compile = [&](std::string_view bytes) {
    if (refused) return;
    Str255 line(bytes.substr(0, std::min(bytes.size(), Str255::kCapacity)));
    refused = HandleSourceLine(line, static_cast<std::uint16_t>(++number), *record).has_value();
  };
  editor.Render(compare, &compile);
  changed_ = changed_ || !rest.empty();
  if (refused) {
    header_.reset();
  } else {
    header_ = record->header;
  }
  if (warnings != nullptr) {
    std::stable_sort(found.begin(), found.end(),
                     [](const Warning& a, const Warning& b) { return a.line < b.line; });
    warnings->insert(warnings->end(), found.begin(), found.end());
  }
  return std::nullopt;
}

void UpdatedSource::Write(const Sink& sink) const { state_->editor->Render(sink); }

std::optional<Error> Update(std::string_view base_bytes, std::string_view source_bytes,
                            const UpdateOptions& options, std::string& updated,
                            std::vector<Warning>* warnings) {
  UpdatedSource made;
  if (auto error = made.Make(base_bytes, source_bytes, options, warnings)) return error;
  updated = Collect([&](const Sink& sink) { made.Write(sink); });
  return std::nullopt;
}

std::vector<Warning> TranslationWarnings(std::string_view base_bytes,
                                         std::string_view source_bytes) {
  std::vector<Warning> warnings;
  std::string updated;
  if (Update(base_bytes, source_bytes, {}, updated, &warnings)) return {};
  MarkedSource base, source;
  if (ReadMarkedSource(base_bytes, base) || ReadMarkedSource(source_bytes, source)) return {};
  // A translation that breaks a line at its beginning or end where its base text does not, or
  // the other way round.
  const auto breaks = [&](const Part* part, const Part& base_part) {
    if (part == nullptr || part->lines.empty() ||
        PartState(source, part, base, base_part) == State::kUntranslated) {
      return;
    }
    const std::string text = source.Meaning(*part), base_text = base.Meaning(base_part);
    std::string differ;
    for (const bool at_end : {false, true}) {
      const auto has = [&](const std::string& t) {
        return at_end ? t.ends_with(kCrLf) : t.starts_with(kCrLf);
      };
      if (has(text) == has(base_text)) continue;
      differ = std::string(has(base_text) ? "the base text " : "the translation ") +
               (at_end ? "ends" : "begins") + " with a line break (CR LF) and " +
               (has(base_text) ? "the translation" : "the base text") + " does not";
      break;
    }
    if (differ.empty()) return;
    warnings.push_back({source.lines[part->lines.front()].number, 1, "line-breaks",
                        differ + ": PO tools refuse such a pair, so po export keeps its breaks "
                                 "as ^M^J"});
  };
  for (const SourceString& base_string : base.strings) {
    const SourceString* string = source.Find(base_string.number);
    if (string == nullptr || !HasLiveLines(base_string)) continue;
    if (!base_string.text.lines.empty()) breaks(&string->text, base_string.text);
    const std::vector<const Part*> base_keys = LiveKeys(base_string);
    for (std::size_t k = 0; k < base_keys.size() && k < string->keys.size(); ++k) {
      breaks(&string->keys[k], *base_keys[k]);
    }
  }
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const Warning& a, const Warning& b) { return a.line < b.line; });
  return warnings;
}

std::string Status::Percent() const {
  const std::size_t tenths = total == 0 ? 0 : translated * 1000 / total;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::optional<Error> GetStatus(std::optional<std::string_view> base_bytes,
                               std::string_view source_bytes, Status& status) {
  MarkedSource base, source;
  if (base_bytes) {
    if (auto fault = ReadMarkedSource(*base_bytes, base)) {
      return FromFault(Error::Input::kBase, *fault);
    }
  }
  if (auto fault = ReadMarkedSource(source_bytes, source)) {
    return FromFault(Error::Input::kSource, *fault);
  }
  status = Status{};
  status.output = OutputName(source.header);
  status.langid = std::string(source.header.LangId.view());
  auto count = [&](State state) {
    ++status.total;
    if (state == State::kTranslated) ++status.translated;
    if (state == State::kUntranslated) ++status.untranslated;
    if (state == State::kReview) ++status.review;
  };
  if (base_bytes) {
    for (const SourceString& base_string : base.strings) {
      if (!HasLiveLines(base_string)) continue;
      const SourceString* string = source.Find(base_string.number);
      if (string == nullptr || !string->live()) {
        ++status.total;
        ++status.missing;
        continue;
      }
      count(StringState(source, *string, base, base_string));
    }
    for (const SourceString& string : source.strings) {
      if (!FindLive(base, string.number)) ++status.obsolete;
    }
    return std::nullopt;
  }
  for (const SourceString& string : source.strings) {
    if (!string.live()) {
      ++status.obsolete;
      continue;
    }
    count(StringState(source, string));
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> NewStringLines(const MarkedSource& base,
                                                       std::uint16_t number, bool fill) {
  const SourceString* string = FindLive(base, number);
  if (string == nullptr) return std::nullopt;
  std::vector<std::string> lines;
  for (OutLine& line : NewString(base, *string, fill)) lines.push_back(std::move(line.bytes));
  return lines;
}

std::optional<AddedLines> AddedString(const MarkedSource& base, const MarkedSource& source,
                                      std::uint16_t number, bool fill) {
  const SourceString* string = source.Find(number);
  if (string != nullptr && string->live()) return std::nullopt;
  for (std::size_t i = 0; i < base.strings.size(); ++i) {
    if (base.strings[i].number != number || !HasLiveLines(base.strings[i])) continue;
    AddedLines added;
    for (OutLine& line : NewString(base, base.strings[i], fill)) {
      added.lines.push_back(std::move(line.bytes));
    }
    const Editor::Position place = NewStringPlace(base, source, i, HeaderEnd(source));
    added.line = place.line;
    added.before = place.before;
    return added;
  }
  return std::nullopt;
}

Diagnostic DiagnosticOf(const Error& error, const InputNames& names) {
  const std::string_view file = error.input == Error::Input::kOptions ? names.options
                                : error.input == Error::Input::kBase  ? names.base
                                                                      : names.source;
  return {std::string(file),
          error.input == Error::Input::kOptions ? 0 : error.line,
          error.input == Error::Input::kOptions ? 0 : error.column,
          Severity::kError,
          error.code,
          Shown(error.text)};
}

Diagnostic DiagnosticOf(const Warning& warning, std::string_view source) {
  return {std::string(source), warning.line, warning.column,
          Severity::kWarning,  warning.code, Shown(warning.text)};
}

}  // namespace mivota::workflow
