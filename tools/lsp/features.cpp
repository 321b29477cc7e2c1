/*
 * Holds the tables of what the server announces and which handler answers each request, the
 * lookups by which handlers read untyped JSON, and the conversions of RequestContext between
 * editor positions and the checker's lines and columns. A request on a position goes through
 * AtPosition, which finds the open document and its index and turns the position into a place;
 * results go back through Range or Location. The lookups answer null, false or nothing for absent
 * or wrongly typed members, so handlers need no checks of their own before calling them.
 */
#include "tools/lsp/features.h"

#include "tools/lsp/completion.h"
#include "tools/lsp/uri.h"

namespace mivota::lsp {
namespace {

// textDocumentSync: incremental changes.
constexpr int kSyncIncremental = 2;

OrderedJson True(const Announcement&) { return true; }

// Whether the client names `names` among its capabilities ("textDocument.inlayHint").
bool Asked(const Announcement& a, std::initializer_list<std::string_view> names) {
  // Being present is enough, even as an empty object; TrueAt is the stricter test, for flags.
  return Path(a.client, names) != nullptr;
}

// The capabilities, in the order they are announced.
constexpr CapabilityRow kCapabilities[] = {
    {"positionEncoding",
     [](const Announcement& a) -> OrderedJson {
       return a.encoding == PositionEncoding::kUtf8 ? "utf-8" : "utf-16";
     }},
    {"textDocumentSync",
     [](const Announcement&) -> OrderedJson {
       return {
           {"openClose", true}, {"change", kSyncIncremental}, {"save", {{"includeText", false}}}};
     }},
    {"hoverProvider", True},
    {"definitionProvider", True},
    {"referencesProvider", True},
    {"documentSymbolProvider", True},
    {"completionProvider",
     [](const Announcement&) -> OrderedJson {
       OrderedJson triggers = OrderedJson::array();
       // The protocol wants a list of strings, so each trigger character becomes a string of its
       // own.
       for (const char c : kCompletionTriggers) triggers.push_back(std::string(1, c));
       return {{"triggerCharacters", std::move(triggers)}};
     }},
    {"codeActionProvider",
     [](const Announcement& a) -> OrderedJson {
       // The kinds, to a client that takes code action literals; others are told "true".
       if (Path(a.client, {"textDocument", "codeAction", "codeActionLiteralSupport"}) == nullptr) {
         return true;
       }
       return {{"codeActionKinds", OrderedJson::array({"quickfix", "source"})}};
     }},
    {"renameProvider",
     [](const Announcement& a) -> OrderedJson {
       // An options object is sent only to a client that declares prepareSupport; others get the
       // plain true, as the protocol requires.
       if (!TrueAt(a.client, {"textDocument", "rename", "prepareSupport"})) return true;
       return {{"prepareProvider", true}};
     }},
    {"semanticTokensProvider",
     [](const Announcement& a) -> OrderedJson {
       // A null row stands for a capability that the client did not name.
       if (!Asked(a, {"textDocument", "semanticTokens"})) return nullptr;
       return {{"legend", SemanticTokensLegend()}, {"range", true}, {"full", true}};
     }},
    {"inlayHintProvider",
     [](const Announcement& a) -> OrderedJson {
       if (!Asked(a, {"textDocument", "inlayHint"})) return nullptr;
       return true;
     }},
};

// The requests, beside initialize and shutdown, which the server answers itself.
constexpr RequestRow kRequests[] = {
    {"textDocument/hover", Hover},
    {"textDocument/definition", Definition},
    {"textDocument/references", References},
    {"textDocument/documentSymbol", DocumentSymbols},
    {"textDocument/completion", Completion},
    {"textDocument/codeAction", CodeAction},
    {"textDocument/prepareRename", PrepareRename},
    {"textDocument/rename", Rename},
    {"textDocument/semanticTokens/full", SemanticTokensFull},
    {"textDocument/semanticTokens/range", SemanticTokensRange},
    {"textDocument/inlayHint", InlayHints},
};

}  // namespace

// The spans view constant tables of static lifetime, so callers may keep them.
std::span<const CapabilityRow> Capabilities() { return kCapabilities; }
std::span<const RequestRow> Requests() { return kRequests; }

// The pointer leads into object and is good only while that lives unchanged. A member whose value
// is JSON null still gives a non-null pointer; only an absent member, or an object that is none,
// gives nullptr.
const Json* Member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// Each step goes through Member, so a number or string in the middle of the path ends it with
// nullptr instead of throwing. With no names the result is object itself.
const Json* Path(const Json& object, std::initializer_list<std::string_view> names) {
  const Json* at = &object;
  for (const std::string_view name : names) {
    at = Member(*at, name);
    if (at == nullptr) return nullptr;
  }
  return at;
}

// Points to the string inside the JSON value without copying it, so it shares that value's
// lifetime.
const std::string* StringAt(const Json& object, std::initializer_list<std::string_view> names) {
  const Json* value = Path(object, names);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// Only a real boolean true counts; 1 or "true" gives false.
bool TrueAt(const Json& object, std::initializer_list<std::string_view> names) {
  const Json* value = Path(object, names);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::optional<std::int64_t> IntegerAt(const Json& object,
                                      std::initializer_list<std::string_view> names) {
  const Json* value = Path(object, names);
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  // The JSON library keeps unsigned numbers apart from signed ones. One above INT64_MAX would turn
  // negative in the cast, so it is refused; a number with a fraction part, 1.0 included, has
  // already been turned away as no integer.
  if (value->is_number_unsigned()) {
    const auto n = value->get<Json::number_unsigned_t>();
    if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  return value->get<std::int64_t>();
}

std::optional<Position> PositionAt(const Json& object, std::string_view name) {
  const Json* position = Member(object, name);
  if (position == nullptr) return std::nullopt;
  const std::optional<std::int64_t> line = IntegerAt(*position, {"line"});
  const std::optional<std::int64_t> character = IntegerAt(*position, {"character"});
  // Negative values must be stopped here, because the casts to unsigned would turn -1 into a huge
  // line number.
  if (!line || !character || *line < 0 || *character < 0) return std::nullopt;
  return Position{static_cast<std::uint64_t>(*line), static_cast<std::uint64_t>(*character)};
}

OrderedJson PositionJson(Position position) {
  return {{"line", position.line}, {"character", position.character}};
}

// Walks the text from its start and counts as the checker does by model. In "ab\ncd" at offset 4,
// kAnyEnd gives column 2 of the next line, while under kCarriageReturn the LF is just one more
// column of the same line. Columns count characters, not bytes or UTF-16 units.
SourcePlace RequestContext::PlaceOf(const OpenDocument& document, LineModel model,
                                    Position position) {
  const std::string_view text = document.text;
  const std::size_t offset = OffsetOf(text, position, encoding());
  SourcePlace place;
  // A leading byte order mark takes up no column. If the offset lies inside it, the loop does not
  // run and the initial place is returned.
  std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < offset) {
    const char c = text[at];
    const bool cr = c == '\r';
    if (cr || (c == '\n' && model == LineModel::kAnyEnd)) {
      // CR LF is a single line end under both models; taking the LF by itself would count a second
      // line under kAnyEnd.
      at += cr && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
      ++place.line;
      place.column = 1;
      continue;
    }
    at = NextCharacter(text, at);
    ++place.column;
  }
  return place;
}

// For an open document the place is looked up in the editor's current text; otherwise the index
// answers from what it holds.
Position RequestContext::PositionOf(const SourceIndex& source, SourcePlace place) {
  if (const OpenDocument* document = DocumentAt(source.path())) {
    CheckerPlaces places(document->text, source.model());
    // The lsp:: is needed, since the member of the same name hides the free function.
    return lsp::PositionOf(document->text, places.OffsetOf(place.line, place.column), encoding());
  }
  return source.EditorPosition(place.line, place.column);
}

// length is in the checker's columns, so it is added before the conversion and each end is
// converted by itself. Adding it to the editor's character would go wrong where a character takes
// more than one unit. The range stays on one line.
OrderedJson RequestContext::Range(const SourceIndex& source, SourcePlace place,
                                  std::uint32_t length) {
  return {{"start", PositionJson(PositionOf(source, place))},
          {"end", PositionJson(PositionOf(source, {place.line, place.column + length}))}};
}

// An open document is named by the uri it holds, any other by one made from its path.
OrderedJson RequestContext::Location(const SourceIndex& source, SourcePlace place,
                                     std::uint32_t length) {
  const OpenDocument* document = DocumentAt(source.path());
  return {{"uri", document != nullptr ? document->uri : UriOfPath(source.path())},
          {"range", Range(source, place, length)}};
}

OrderedJson RequestContext::NumberRange(const SourceIndex& source, const NumberedLine& line) {
  return Range(source, {line.line, line.column}, line.digits);
}

// Gives nothing when the document is not open, the position is unusable or the workspace has no
// index of the path. The place is counted by the index's own model, so its line can be passed
// straight to lookups such as StringAtLine. The result only points to the document and the index
// and owns neither.
std::optional<RequestContext::At> RequestContext::AtPosition(const Json& params) {
  const OpenDocument* document = DocumentOf(params);
  const std::optional<Position> position = PositionAt(params, "position");
  if (document == nullptr || !position) return std::nullopt;
  const SourceIndex* source = workspace().Find(document->path);
  if (source == nullptr) return std::nullopt;
  return At{document, source, PlaceOf(*document, source->model(), *position)};
}

}  // namespace mivota::lsp
