// textDocument/definition: from a line of a string (a text or key line, a mark, its memory among
// them) of a translation to the same string of its base, by the translation's "; base: FILE".
#include "tools/lsp/features.h"

namespace mivota::lsp {

RequestResult Definition(RequestContext& context, const Json& params) {
  const std::optional<RequestContext::At> at = context.AtPosition(params);
  if (!at) return OrderedJson(nullptr);
  const IndexedString* string = at->source->StringAtLine(at->place.line);
  const SourceIndex* base = context.workspace().BaseOf(*at->source);
  if (string == nullptr || base == nullptr) return OrderedJson(nullptr);
  const IndexedString* in_base = base->Find(string->number);
  if (in_base == nullptr || !in_base->live()) return OrderedJson(nullptr);
  const NumberedLine& line = string->Counterpart(*in_base, *string->LineAt(at->place.line));
  return context.Location(*base, {line.line, line.column}, line.digits);
}

}  // namespace mivota::lsp
