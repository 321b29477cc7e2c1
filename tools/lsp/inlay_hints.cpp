// textDocument/inlayHint: in a translation, the base's text after a translated line, so that the
// translator sees what the line translates without opening the base. After the last live text
// line of a string, the base's text of that string; after each live key line, the base's key line
// of the same place among its keys. A line that means what the base's means (an untranslated
// copy) gets none. The hint is the base's language and its text in the canonical form of
// `mivota dump`, quoted, cut to kShown characters; its tooltip holds the whole text and where it
// stands in the base.
#include <algorithm>
#include <string>

#include "textutil/cp437.h"
#include "tools/dump/source_writer.h"
#include "tools/lsp/features.h"

namespace mivota::lsp {
namespace {

// The characters of a text a hint shows.
constexpr std::size_t kShown = 60;

std::string Utf8(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) AppendUtf8(text, Cp437ToUnicode(static_cast<unsigned char>(c)));
  return text;
}

std::string NameOf(const SourceIndex& source) {
  const std::size_t slash = source.path().rfind('/');
  return slash == std::string::npos ? source.path() : source.path().substr(slash + 1);
}

// The live lines of `string` of `kind`, in the order of the source.
std::vector<const NumberedLine*> LiveLines(const IndexedString& string, workflow::LineKind kind) {
  std::vector<const NumberedLine*> lines;
  for (const NumberedLine& line : string.lines) {
    if (line.kind == kind && !line.obsolete) lines.push_back(&line);
  }
  return lines;
}

}  // namespace

RequestResult InlayHints(RequestContext& context, const Json& params) {
  const OpenDocument* document = context.DocumentOf(params);
  if (document == nullptr) return OrderedJson(nullptr);
  const SourceIndex* source = context.workspace().Find(document->path);
  const SourceIndex* base = source != nullptr ? context.workspace().BaseOf(*source) : nullptr;
  OrderedJson hints = OrderedJson::array();
  if (base == nullptr || base == source) return hints;
  // The lines of the range asked for, as the checker counts them.
  const Json* range = Member(params, "range");
  const std::optional<Position> start = range ? PositionAt(*range, "start") : std::nullopt;
  const std::optional<Position> end = range ? PositionAt(*range, "end") : std::nullopt;
  const std::uint32_t first = start ? context.PlaceOf(*document, source->model(), *start).line : 1;
  const std::uint32_t last =
      end ? context.PlaceOf(*document, source->model(), *end).line : UINT32_MAX;

  struct Hint {
    std::uint32_t line;
    std::string_view meaning;
    const NumberedLine* base_line;
  };
  std::vector<Hint> found;
  for (const IndexedString& string : source->strings()) {
    const IndexedString* theirs = base->Find(string.number);
    if (theirs == nullptr) continue;
    const std::vector<const NumberedLine*> texts = LiveLines(string, workflow::LineKind::kText);
    const std::vector<const NumberedLine*> base_texts =
        LiveLines(*theirs, workflow::LineKind::kText);
    if (!texts.empty() && !base_texts.empty() && string.text != theirs->text) {
      found.push_back({texts.back()->line, theirs->text, base_texts.front()});
    }
    const std::vector<const NumberedLine*> keys = LiveLines(string, workflow::LineKind::kKey);
    const std::vector<const NumberedLine*> base_keys = LiveLines(*theirs, workflow::LineKind::kKey);
    for (std::size_t i = 0; i < keys.size() && i < base_keys.size() && i < string.keys.size() &&
                            i < theirs->keys.size();
         ++i) {
      if (string.keys[i] != theirs->keys[i]) {
        found.push_back({keys[i]->line, theirs->keys[i], base_keys[i]});
      }
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Hint& a, const Hint& b) { return a.line < b.line; });

  const std::string language = Utf8(base->language());
  // The hints in the order of their lines: one walk over the text places them all.
  CheckerPlaces places(document->text, source->model());
  EditorPositions positions(document->text, context.encoding());
  for (const Hint& hint : found) {
    if (hint.line < first || hint.line > last) continue;
    const std::string text = Utf8(dump::EncodeText(hint.meaning));
    // Cut at a character, not within one.
    std::string shown;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); at = NextCharacter(text, at), ++characters) {
      if (characters == kShown) {
        shown += "\u2026";
        break;
      }
      shown.append(text, at, NextCharacter(text, at) - at);
    }
    const Position end_of_line = positions.PositionOf(places.OffsetOf(hint.line, UINT32_MAX));
    hints.push_back({{"position", PositionJson(end_of_line)},
                     {"label", (language.empty() ? "" : language + " ") + "\"" + shown + "\""},
                     {"tooltip", "the base language's text, " + NameOf(*base) + " line " +
                                     std::to_string(hint.base_line->line) + ": \"" + text + "\""},
                     {"paddingLeft", true}});
  }
  return hints;
}

}  // namespace mivota::lsp
