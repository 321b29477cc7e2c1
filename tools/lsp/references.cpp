// textDocument/references: every line of the same string number in every language of the
// program (its text and key lines, its marks and obsolete lines), the base's as its declaration.
#include "tools/lsp/features.h"

namespace mivota::lsp {

RequestResult References(RequestContext& context, const Json& params) {
  const std::optional<RequestContext::At> at = context.AtPosition(params);
  if (!at) return OrderedJson(nullptr);
  const IndexedString* string = at->source->StringAtLine(at->place.line);
  if (string == nullptr) return OrderedJson(nullptr);
  const Json* include = Path(params, {"context", "includeDeclaration"});
  const bool declaration = include == nullptr || !include->is_boolean() || include->get<bool>();
  // The declaration is the string of the base; a source without a base is its own.
  const SourceIndex* base = context.workspace().BaseOf(*at->source);
  if (base == nullptr) base = at->source;
  OrderedJson locations = OrderedJson::array();
  for (const Workspace::Occurrence& o :
       context.workspace().SameString(*at->source, string->number)) {
    if (!declaration && o.source == base) continue;
    for (const NumberedLine& line : o.string->lines) {
      locations.push_back(context.Location(*o.source, {line.line, line.column}, line.digits));
    }
  }
  return locations;
}

}  // namespace mivota::lsp
