// The code actions of a language source: quick fixes for the findings whose mending is certain,
// and the translation workflow's actions on a translation's marks and on the whole file.
//
// Quick fixes, for the diagnostics the client hands back:
// - lone-lf: a CR before each lone LF of the line, so that the line ends where the editor shows
//   it ending;
// - unknown-placeholder: the "%" followed by each of the placeholders in place of its byte;
// - placeholders: the placeholders that the base's text has and this one lacks, at the end of the
//   string's last text line (only where this text has none that the base lacks);
// - repeated-text: the text line moved up to the string's earlier text lines, which joins the
//   texts in the same order as the compiler does;
// - missing-string: the base's string inserted, under its untranslated marks with a copy of its
//   lines, where `mivota update` would add it.
// The workflow's, on the lines of the range: "mark reviewed" drops a part's review mark, "keep as
// the base's" its untranslated mark; and, for a translation, "bring this file in step with the
// base", the edit that `mivota update` makes of it.
#pragma once

#include <optional>
#include <string_view>

#include "tools/lsp/framing.h"
#include "tools/lsp/positions.h"

namespace mivota::lsp {

struct ActionQuery {
  std::string_view uri;
  std::string_view text;  // the document, UTF-8 as the editor holds it
  PositionEncoding encoding = PositionEncoding::kUtf16;
  LineModel model = LineModel::kCarriageReturn;  // how the checker counts its lines
  Position start, end;                           // the range of the request
  const Json* diagnostics = nullptr;             // the request's context.diagnostics
  const Json* only = nullptr;                    // the request's context.only: the kinds asked for
  // The code page 437 bytes of the document and of its base as the compiler reads them; nothing
  // when they cannot be had (a character without a byte, no base).
  std::optional<std::string_view> bytes;
  std::optional<std::string_view> base_bytes;
};

// The actions for the query, as the result of textDocument/codeAction: each with its edit.
OrderedJson CodeActions(const ActionQuery& query);

}  // namespace mivota::lsp
