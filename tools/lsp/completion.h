// Completion in a language source: the header keywords at the start of a line, with the room of
// each; the string numbers that the base has and a translation lacks, which insert the base's
// lines under their untranslated marks as `mivota init --fill` writes them; the placeholders
// after "%"; the escapes after "^" and "#".
#pragma once

#include <cstdint>
#include <functional>

#include "tools/lsp/framing.h"
#include "tools/lsp/positions.h"
#include "tools/workflow/marked_source.h"

namespace mivota::lsp {

struct CompletionQuery {
  std::string_view text;  // the document, UTF-8 as the editor holds it
  Position position;
  PositionEncoding encoding = PositionEncoding::kUtf16;
  bool snippets = false;  // the client takes snippets: a keyword's value is typed between quotes
  // Of a translation: its base, and whether the document has a live line of a string number.
  const workflow::MarkedSource* base = nullptr;
  std::function<bool(std::uint16_t)> has_string;
};

// The characters after which a client asks for completion as they are typed.
inline constexpr std::string_view kCompletionTriggers = "%^#";

// The items at the query's position, as a CompletionList (an empty one where nothing fits: in a
// comment, in a tag that is neither a keyword nor a number begun).
//
// A string number inserts the base's lines as init gives them: its untranslated marks and a copy
// of each of its lines. The lines up to the first copy go above the line of the completion, as an
// additional edit at the end of the line before it; the item's own edit replaces the number typed
// with the rest, the first copy first. On the first line, which has none before it, the item's
// edit holds them all.
OrderedJson Completions(const CompletionQuery& query);

}  // namespace mivota::lsp
