// The requests the language server answers beyond its life cycle, each feature in a file of its
// own (hover.cpp, definition.cpp, ...), and what it announces of them: one table of capabilities
// and one of requests (features.cpp), to which a feature adds its rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tools/lsp/framing.h"
#include "tools/lsp/index.h"
#include "tools/lsp/positions.h"

namespace mivota::lsp {

// A document the editor holds open.
struct OpenDocument {
  std::string uri;
  std::string path;
  std::int64_t version = 0;
  std::string text;  // UTF-8, as the editor sent it
};

// A place in a source as the checker counts it: line and column (a byte of the code page 437
// line) from 1.
struct SourcePlace {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
};

// What a request's handler is given: the documents, what the server knows of the program, and
// the places in both ways of counting.
class RequestContext {
 public:
  virtual ~RequestContext() = default;

  virtual Workspace& workspace() = 0;
  virtual PositionEncoding encoding() const = 0;
  // What the client said it can do (initialize's params.capabilities); nothing before it.
  virtual const Json* client_capabilities() const = 0;
  // The open document of `params.textDocument.uri`; nothing when none is open there.
  virtual const OpenDocument* DocumentOf(const Json& params) = 0;
  // The open document at `path`.
  virtual const OpenDocument* DocumentAt(const std::string& path) = 0;
  // Sends the client a notification (window/showMessage) before the response.
  virtual void Notify(std::string_view method, OrderedJson params) = 0;

  // The checker's place of the editor's `position` in `document`, by `model`.
  SourcePlace PlaceOf(const OpenDocument& document, LineModel model, Position position);
  // The editor's position of the checker's place in the source `source`: by its open text, or
  // for a file that is not open, as its index places it (SourceIndex::EditorPosition: a tag's
  // number stands after ASCII bytes, the same in every position encoding).
  Position PositionOf(const SourceIndex& source, SourcePlace place);
  // A location of the LSP: the source's URI and the range of `length` characters at `place`.
  OrderedJson Location(const SourceIndex& source, SourcePlace place, std::uint32_t length);
  OrderedJson Range(const SourceIndex& source, SourcePlace place, std::uint32_t length);
  // The range of a numbered line's number.
  OrderedJson NumberRange(const SourceIndex& source, const NumberedLine& line);

  // The source and the place that `params` (textDocument, position) point at: the open
  // document's index and the checker's place of the position.
  struct At {
    const OpenDocument* document = nullptr;
    const SourceIndex* source = nullptr;
    SourcePlace place;
  };
  std::optional<At> AtPosition(const Json& params);
};

// A request that failed: the error of its response.
struct RequestError {
  int code = 0;
  std::string message;
};
using RequestResult = std::variant<OrderedJson, RequestError>;

using RequestHandler = RequestResult (*)(RequestContext& context, const Json& params);

// One request method and its handler.
struct RequestRow {
  std::string_view method;
  RequestHandler handle;
};

// What a capability's value is made from: the client's capabilities and what was agreed.
struct Announcement {
  const Json& client;  // initialize's params.capabilities
  PositionEncoding encoding;
};

// One member of the server's capabilities, and how its value is made; null leaves it out, for a
// feature that the client does not ask for.
struct CapabilityRow {
  std::string_view name;
  OrderedJson (*value)(const Announcement& announcement);
};

// The two tables, in the order the capabilities are announced.
std::span<const CapabilityRow> Capabilities();
std::span<const RequestRow> Requests();

// The handlers, one file each.
RequestResult Hover(RequestContext& context, const Json& params);            // hover.cpp
RequestResult Definition(RequestContext& context, const Json& params);       // definition.cpp
RequestResult References(RequestContext& context, const Json& params);       // references.cpp
RequestResult DocumentSymbols(RequestContext& context, const Json& params);  // symbols.cpp
RequestResult Completion(RequestContext& context, const Json& params);       // completion.cpp
RequestResult CodeAction(RequestContext& context, const Json& params);       // code_actions.cpp
RequestResult PrepareRename(RequestContext& context, const Json& params);    // rename.cpp
RequestResult Rename(RequestContext& context, const Json& params);
RequestResult SemanticTokensFull(RequestContext& context,
                                 const Json& params);  // semantic_tokens.cpp
RequestResult SemanticTokensRange(RequestContext& context, const Json& params);
OrderedJson SemanticTokensLegend();
RequestResult InlayHints(RequestContext& context, const Json& params);  // inlay_hints.cpp

// What the handlers share of reading params.
const Json* Member(const Json& object, std::string_view name);
const Json* Path(const Json& object, std::initializer_list<std::string_view> names);
const std::string* StringAt(const Json& object, std::initializer_list<std::string_view> names);
// Whether the member at `names` is the boolean true.
bool TrueAt(const Json& object, std::initializer_list<std::string_view> names);
std::optional<std::int64_t> IntegerAt(const Json& object,
                                      std::initializer_list<std::string_view> names);
std::optional<Position> PositionAt(const Json& object, std::string_view name);
OrderedJson PositionJson(Position position);

}  // namespace mivota::lsp
