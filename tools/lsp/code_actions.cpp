/*
 * Builds the code actions an editor offers for a document: fixes for the diagnostics it sends,
 * removal of marks in the selected lines, and an update of the whole file from its base.
 * CodeAction gathers text, bytes and base from the open document and the workspace into a query,
 * and CodeActions parses both sources and picks a fix by each diagnostic's code. The fixes work
 * out edits as byte offsets in the editor's text and hand them to Actions::Add, which filters and
 * collects them. Line numbers are the checker's, from 1, while indices into a parsed source's
 * lines start at 0, so conversions by one run through the code.
 */
#include "tools/lsp/code_actions.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "source/placeholders.h"
#include "tools/check/source_check.h"
#include "tools/lsp/edits.h"
#include "tools/lsp/features.h"
#include "tools/workflow/marked_source.h"
#include "tools/workflow/workflow.h"

namespace mivota::lsp {
namespace {

using workflow::LineKind;
using workflow::MarkedSource;
using workflow::MarkKind;
using workflow::Part;
using workflow::SourceString;
using workflow::Tag;

constexpr std::string_view kQuickFix = "quickfix";
constexpr std::string_view kSource = "source";

// A missing member, a negative number or a fraction gives nothing, and the diagnostic is then
// skipped.
std::optional<Position> PositionIn(const Json& range, std::string_view name) {
  const Json* at = Member(range, name);
  if (at == nullptr) return std::nullopt;
  const Json* line = Member(*at, "line");
  const Json* character = Member(*at, "character");
  if (line == nullptr || character == nullptr || !line->is_number_unsigned() ||
      !character->is_number_unsigned()) {
    return std::nullopt;
  }
  return Position{line->get<std::uint64_t>(), character->get<std::uint64_t>()};
}

// The line, from 1, that the checker counts the byte at `offset` in.
std::uint64_t CheckerLineOf(std::string_view text, LineModel model, std::size_t offset) {
  std::uint64_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\r') {
      ++line;
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n' && model == LineModel::kAnyEnd) {
      ++line;
    }
  }
  return line;
}

// Holds the query by reference, so the query has to outlive it. The fixes append to `list` through
// Add, and its order is the order of the answer.
struct Actions {
  const ActionQuery& query;
  std::vector<OrderedJson> list;

  bool Wanted(std::string_view kind) const {
    // Without a filter every kind is wanted; an empty array wants none.
    if (query.only == nullptr || !query.only->is_array()) return true;
    for (const Json& asked : *query.only) {
      if (!asked.is_string()) continue;
      const std::string& prefix = asked.get_ref<const std::string&>();
      // A kind matches itself and its parents at a dot: a request for "source" takes "source.x"
      // but not "sourcex". The index stays in range because an equal kind has already matched.
      if (kind == prefix || (kind.starts_with(prefix) && kind[prefix.size()] == '.')) return true;
    }
    return false;
  }

  void Add(std::string title, std::string_view kind, std::vector<OrderedJson> edits,
           const Json* diagnostic, bool preferred) {
    // Callers rely on this test: they pass an empty list of edits when there is nothing to change,
    // and no action appears.
    if (edits.empty() || !Wanted(kind)) return;
    OrderedJson changes = OrderedJson::array();
    for (OrderedJson& edit : edits) changes.push_back(std::move(edit));
    OrderedJson action = {{"title", std::move(title)}, {"kind", kind}};
    if (diagnostic != nullptr) action["diagnostics"] = OrderedJson::array({*diagnostic});
    if (preferred) action["isPreferred"] = true;
    // The offsets of several edits in one action all refer to the document before any of them is
    // applied, as the protocol defines it, so callers never adjust one edit for another.
    action["edit"] = {{"changes", {{std::string(query.uri), std::move(changes)}}}};
    list.push_back(std::move(action));
  }

  OrderedJson Edit(std::size_t from, std::size_t to, std::string_view new_text) const {
    return TextEdit(query.text, from, to, new_text, query.encoding);
  }
};

// The document and its base read as the workflow reads them, when both can be.
struct Sources {
  std::optional<MarkedSource> source, base;
};

// The offsets of the start of the checker's line `line` (from 1), of its end before its line
// end, and of the start of the next.
struct LineSpan {
  std::size_t start = 0, end = 0, next = 0;
};
LineSpan SpanOf(const ActionQuery& query, std::uint64_t line) {
  CheckerPlaces places(query.text, query.model);
  LineSpan span;
  span.start = places.OffsetOf(line, 1);
  // The largest column stands for the end of the line, whatever its length.
  span.end = places.OffsetOf(line, UINT64_MAX);
  span.next = places.OffsetOf(line + 1, 1);
  return span;
}

// Whether the last line of the document ends with a line end, as the checker counts lines.
bool EndsWithLineEnd(const ActionQuery& query) {
  const std::string_view t = query.text;
  // An empty document counts as ended, so a line inserted there gets no line end in front. A final
  // lone LF counts only where the model takes it as a line end.
  return t.empty() || t.back() == '\r' || t.ends_with("\r\n") ||
         (query.model == LineModel::kAnyEnd && t.back() == '\n');
}

// New lines to insert at `at`, each ended by the document's line end; at the end of a document
// whose last line has none, one comes first, as `mivota update` adds lines there.
std::string NewLinesAt(const ActionQuery& query, std::size_t at,
                       const std::vector<std::string>& lines) {
  const std::string_view line_end = LineEndOf(query.text);
  std::string text;
  // Without this the first new line would be joined to the unfinished last line.
  if (at == query.text.size() && !EndsWithLineEnd(query)) text += line_end;
  for (const std::string& line : lines) {
    text += TextOfCp437(line);
    text += line_end;
  }
  return text;
}

// Puts a CR before every lone LF of the checker's line around `at`. In "a\r\nb\nc\r\n" with `at`
// 4, the range runs from 3 to 6 and the one edit inserts at 4.
void LoneLfFix(Actions& actions, const Json& diagnostic, std::size_t at) {
  const std::string_view text = actions.query.text;
  // The checker's line: from the CR before the place to the CR after it.
  const std::size_t cr_before = at == 0 ? std::string_view::npos : text.rfind('\r', at - 1);
  std::size_t begin = cr_before == std::string_view::npos ? 0 : cr_before + 1;
  // The LF of the CR LF that ended the previous line is not a lone one, so the range starts after
  // it.
  if (begin > 0 && begin < text.size() && text[begin] == '\n') ++begin;  // of the CR's line end
  // On a last line without a CR, find gives npos and the minimum falls back to the end of the
  // text.
  const std::size_t end = std::min(text.size(), text.find('\r', at));
  std::vector<OrderedJson> edits;
  for (std::size_t i = begin; i < end; ++i) {
    // The test for `begin` comes first so that an LF at offset 0 does not read the byte before the
    // text.
    if (text[i] == '\n' && (i == begin || text[i - 1] != '\r')) {
      edits.push_back(actions.Edit(i, i, "\r"));
    }
  }
  const std::string title = edits.size() == 1
                                ? "Insert a CR before the lone LF"
                                : "Insert a CR before each of the " + std::to_string(edits.size()) +
                                      " lone LFs of this line";
  actions.Add(title, kQuickFix, std::move(edits), &diagnostic, true);
}

// Offers one action for each known letter. None is preferred, since nothing here tells which one
// was meant.
void UnknownPlaceholderFix(Actions& actions, const Json& diagnostic, std::size_t at) {
  const std::string_view text = actions.query.text;
  // The place is the byte after the "%".
  if (at < text.size() && text[at] == '%' && (at == 0 || text[at - 1] != '%')) ++at;
  // Gives up when no '%' stands before the place, as when the text no longer matches the
  // diagnostic.
  if (at == 0 || at >= text.size() || text[at - 1] != '%') return;
  // The whole character is replaced, not one byte, because a character of the text can take
  // several bytes in UTF-8.
  const std::size_t after = NextCharacter(text, at);
  for (const char letter : kPlaceholderLetters) {
    actions.Add(std::string("Write the placeholder %") + letter, kQuickFix,
                {actions.Edit(at, after, std::string(1, letter))}, &diagnostic, false);
  }
}

// The number of the string line that the checker's line `line` of the source is.
const SourceString* StringOfLine(const MarkedSource& source, std::uint64_t line) {
  // `line` comes from the position an editor sent and may lie beyond the parsed source; line N is
  // at index N - 1.
  if (line == 0 || line > source.lines.size()) return nullptr;
  const workflow::SourceLine l = source.lines[line - 1];
  if (l.kind != LineKind::kText && l.kind != LineKind::kKey && l.kind != LineKind::kMark) {
    return nullptr;
  }
  // A keyword's tag names no numbered string, so its lines belong to none.
  if (l.tag.kind == Tag::Kind::kKeyword) return nullptr;
  return source.Find(l.tag.number);
}

// Compares how often each placeholder occurs in the string here and in the base, and appends those
// that fall short. If the base has one twice and this text has it once, it is added once.
void PlaceholdersFix(Actions& actions, const Json& diagnostic, std::uint64_t line,
                     const Sources& sources) {
  if (!sources.source || !sources.base) return;
  const SourceString* string = StringOfLine(*sources.source, line);
  if (string == nullptr || string->text.lines.empty()) return;
  const SourceString* base_string = sources.base->Find(string->number);
  if (base_string == nullptr || base_string->text.lines.empty()) return;
  const auto counts = [](const MarkedSource& source, const Part& part) {
    tool::PlaceholderCounts counts{};
    for (const std::size_t i : part.lines) tool::CountPlaceholders(source.lines[i].value, counts);
    return counts;
  };
  const tool::PlaceholderCounts here = counts(*sources.source, string->text);
  const tool::PlaceholderCounts there = counts(*sources.base, base_string->text);
  // Serves both as the inserted text and as part of the title; the leading space of each item
  // separates it from what stands before.
  std::string missing;
  for (std::size_t id = 0; id < kPlaceholderIds.size(); ++id) {
    if (here[id] > there[id]) return;  // one to drop: which, only the translator knows
    for (std::uint64_t n = here[id]; n < there[id]; ++n) {
      missing += " %";
      missing += kPlaceholderIds[id];
    }
  }
  if (missing.empty()) return;
  // Before the closing quote of the last text line.
  const workflow::SourceLine last = sources.source->lines[string->text.lines.back()];
  const std::size_t quote = last.Inner().rfind('"');
  if (quote == std::string_view::npos) return;
  CheckerPlaces places(actions.query.text, actions.query.model);
  // `quote` counts from 0 and columns from 1, so quote + 1 is the column of the quote itself, and
  // the insertion lands just before it.
  const std::size_t at = places.OffsetOf(last.number, quote + 1);
  actions.Add("Insert" + missing + " of the base's text", kQuickFix,
              {actions.Edit(at, at, missing)}, &diagnostic, true);
}

// Moves a stray text line up behind the string's earlier ones, by one insertion and one deletion.
void RepeatedTextFix(Actions& actions, const Json& diagnostic, std::uint64_t line,
                     const Sources& sources) {
  if (!sources.source) return;
  const SourceString* string = StringOfLine(*sources.source, line);
  if (string == nullptr) return;
  std::optional<std::size_t> earlier;
  for (const std::size_t i : string->text.lines) {
    // `i` is an index and `line` a number from 1, so this keeps the last text line listed above
    // the reported one.
    if (i + 1 < line) earlier = i;
  }
  if (!earlier || *earlier + 2 >= line) return;
  const LineSpan moved = SpanOf(actions.query, line);
  const LineSpan after = SpanOf(actions.query, *earlier + 1);
  std::string text(actions.query.text.substr(moved.start, moved.end - moved.start));
  // The line end is added anew rather than copied, since the moved line may be the last and have
  // none.
  text += LineEndOf(actions.query.text);
  actions.Add(
      "Join this text line to the earlier ones of string " + std::to_string(string->number) +
          " (after line " + std::to_string(*earlier + 1) + ")",
      kQuickFix,
      {actions.Edit(after.next, after.next, text), actions.Edit(moved.start, moved.next, "")},
      &diagnostic, true);
}

// The string number that a missing-string finding names: "string 12 of the base ...".
std::optional<std::uint16_t> MissingNumber(const Json& diagnostic) {
  const Json* message = Member(diagnostic, "message");
  if (message == nullptr || !message->is_string()) return std::nullopt;
  const std::string& text = message->get_ref<const std::string&>();
  constexpr std::string_view kHead = "string ";
  if (!text.starts_with(kHead)) return std::nullopt;
  std::uint32_t number = 0;
  std::size_t i = kHead.size();
  // The loop stops once the number passes the limit, so a long run of digits cannot overflow; such
  // a number is refused below.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && number <= kMaxStringNumber; ++i) {
    number = number * 10 + static_cast<std::uint32_t>(text[i] - '0');
  }
  if (i == kHead.size() || number == 0 || number > kMaxStringNumber) return std::nullopt;
  return static_cast<std::uint16_t>(number);
}

void MissingStringFix(Actions& actions, const Json& diagnostic, const Sources& sources) {
  if (!sources.source || !sources.base) return;
  const std::optional<std::uint16_t> number = MissingNumber(diagnostic);
  if (!number) return;
  const std::optional<workflow::AddedLines> added =
      workflow::AddedString(*sources.base, *sources.source, *number, true);
  if (!added) return;
  // Without a line to go by, the string is added at the end of the document.
  std::size_t at = actions.query.text.size();
  if (added->line) {
    // AddedString's line is an index from 0, hence the + 1. The new lines go in front of that line
    // or after its line end, as `before` says.
    const LineSpan span = SpanOf(actions.query, *added->line + 1);
    at = added->before ? span.start : span.next;
  }
  actions.Add("Insert string " + std::to_string(*number) + " from the base, marked untranslated",
              kQuickFix, {actions.Edit(at, at, NewLinesAt(actions.query, at, added->lines))},
              &diagnostic, true);
}

// What a part is, in a title: "string 12", "key line 2 of string 12", "YESDEF:".
struct NamedPart {
  const Part* part;
  std::string name;
};
std::vector<NamedPart> PartsOf(const MarkedSource& source) {
  std::vector<NamedPart> parts;
  for (const SourceString& string : source.strings) {
    const std::string number = std::to_string(string.number);
    parts.push_back({&string.text, "string " + number});
    for (std::size_t k = 0; k < string.keys.size(); ++k) {
      parts.push_back(
          {&string.keys[k], (k == 0 ? "the key line of string "
                                    : "key line " + std::to_string(k + 1) + " of string ") +
                                number});
    }
  }
  for (const KeywordInfo& info : kKeywords) {
    parts.push_back({&source.KeywordPart(info.keyword), std::string(info.tag)});
  }
  return parts;
}

// Offers to remove review and untranslated marks from the parts that the selection touches.
void MarkActions(Actions& actions, const Sources& sources) {
  if (!sources.source) return;
  const MarkedSource& source = *sources.source;
  const ActionQuery& query = actions.query;
  const std::uint64_t first =
      CheckerLineOf(query.text, query.model, OffsetOf(query.text, query.start, query.encoding));
  const std::uint64_t last =
      CheckerLineOf(query.text, query.model, OffsetOf(query.text, query.end, query.encoding));
  const auto touched = [&](const Part& part) {
    // A part counts as touched through its mark lines as well as its text lines, so the action
    // appears with the cursor on either. An empty selection still touches the line it is on.
    for (const auto* indices : {&part.lines, &part.marks}) {
      for (const std::size_t i : *indices) {
        if (i + 1 >= first && i + 1 <= last) return true;
      }
    }
    return false;
  };
  for (const NamedPart& named : PartsOf(source)) {
    if (!touched(*named.part)) continue;
    // The two kinds of mark get separate actions, and each drops all marks of its kind from the
    // part, also those outside the selection.
    for (const MarkKind kind : {MarkKind::kReview, MarkKind::kUntranslated}) {
      std::vector<OrderedJson> edits;
      for (const std::size_t m : named.part->marks) {
        if (source.lines[m].mark != kind) continue;
        const LineSpan span = SpanOf(query, m + 1);
        // Runs to the start of the next line, so the mark's line end goes too and no empty line
        // remains.
        edits.push_back(actions.Edit(span.start, span.next, ""));
      }
      const std::string title =
          kind == MarkKind::kReview
              ? "Mark " + named.name + " reviewed (drop its review mark)"
              : "Keep " + named.name + " as the base's (drop its untranslated mark)";
      actions.Add(title, kQuickFix, std::move(edits), nullptr, false);
    }
  }
}

void UpdateAction(Actions& actions) {
  const ActionQuery& query = actions.query;
  if (!query.bytes || !query.base_bytes) return;
  std::string updated;
  // A true result means that the update failed, and there is nothing to offer; nor is there when
  // the file already is as the update would leave it.
  if (workflow::Update(*query.base_bytes, *query.bytes, {}, updated)) return;
  if (updated == *query.bytes) return;
  actions.Add("Bring this file in step with the base (as mivota update does)", kSource,
              LineEdits(query.text, query.model, *query.bytes, updated, query.encoding), nullptr,
              false);
}

}  // namespace

OrderedJson CodeActions(const ActionQuery& query) {
  Actions actions{query, {}};
  Sources sources;
  if (query.bytes) {
    sources.source.emplace();
    // ReadMarkedSource also returns true on failure. A half-read source is dropped, and the fixes
    // that need it return early, while those for lone LFs and unknown placeholders need just the
    // text.
    if (workflow::ReadMarkedSource(*query.bytes, *sources.source)) sources.source.reset();
  }
  if (query.base_bytes) {
    sources.base.emplace();
    if (workflow::ReadMarkedSource(*query.base_bytes, *sources.base)) sources.base.reset();
  }
  if (query.diagnostics != nullptr && query.diagnostics->is_array()) {
    for (const Json& diagnostic : *query.diagnostics) {
      const Json* code = Member(diagnostic, "code");
      const Json* range = Member(diagnostic, "range");
      // A malformed diagnostic is passed over, and the others still get their fixes.
      if (code == nullptr || !code->is_string() || range == nullptr) continue;
      const std::optional<Position> start = PositionIn(*range, "start");
      if (!start) continue;
      const std::size_t at = OffsetOf(query.text, *start, query.encoding);
      const std::uint64_t line = CheckerLineOf(query.text, query.model, at);
      const std::string& name = code->get_ref<const std::string&>();
      if (name == "lone-lf") {
        LoneLfFix(actions, diagnostic, at);
      } else if (name == "unknown-placeholder") {
        UnknownPlaceholderFix(actions, diagnostic, at);
      } else if (name == "placeholders") {
        PlaceholdersFix(actions, diagnostic, line, sources);
      } else if (name == "repeated-text") {
        RepeatedTextFix(actions, diagnostic, line, sources);
      } else if (name == "missing-string") {
        MissingStringFix(actions, diagnostic, sources);
      }
    }
  }
  MarkActions(actions, sources);
  UpdateAction(actions);
  OrderedJson list = OrderedJson::array();
  for (OrderedJson& action : actions.list) list.push_back(std::move(action));
  return list;
}

RequestResult CodeAction(RequestContext& context, const Json& params) {
  const OpenDocument* document = context.DocumentOf(params);
  const Json* range = Member(params, "range");
  const std::optional<Position> start =
      range != nullptr ? PositionAt(*range, "start") : std::nullopt;
  const std::optional<Position> end = range != nullptr ? PositionAt(*range, "end") : std::nullopt;
  // Null is a valid answer to this request and means that there are no actions.
  if (document == nullptr || !start || !end) return OrderedJson(nullptr);
  ActionQuery query;
  query.uri = document->uri;
  query.text = document->text;
  query.encoding = context.encoding();
  query.start = *start;
  query.end = *end;
  query.diagnostics = Path(params, {"context", "diagnostics"});
  query.only = Path(params, {"context", "only"});
  const std::optional<SourceBytes> bytes = BytesOfText(document->text);
  std::optional<SourceBytes> base_bytes;
  Workspace& workspace = context.workspace();
  if (const SourceIndex* source = workspace.Find(document->path)) {
    // The model from the index serves only when the text cannot be turned into bytes; otherwise
    // the model found with the bytes replaces it below, as the open text may differ from what was
    // indexed.
    query.model = source->model();
    if (const SourceIndex* base = workspace.BaseOf(*source)) {
      base_bytes = workspace.Bytes(base->path());
    }
  }
  if (bytes) {
    query.model = bytes->model;
    query.bytes = bytes->bytes;
  }
  if (base_bytes) query.base_bytes = base_bytes->bytes;
  return CodeActions(query);
}

}  // namespace mivota::lsp
