// The semantic tokens of a source: what each piece of a line is, as the compiler's own scanner and
// line handling (source/reader.h) and the workflow's reading of marks (workflow/marked_source.h)
// split it, never a grammar of its own. A keyword line's tag is a keyword, a string line's tag a
// number; the value in its double quotes is a string, within it each placeholder the check accepts
// a parameter and each escape a macro (the "^" or "#" and the bytes it takes); what follows the
// closing quote is a remark and, like a comment line and the bytes beyond the 255 the compiler
// reads of a line, a comment. A mark's ";=", ";?" or ";!" is a decorator and its tag and text are
// read as a live line's, with the modifier documentation; an obsolete line's ";~" likewise, and
// everything of it has the modifier deprecated.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tools/lsp/positions.h"

namespace mivota::lsp {

// In the order of the legend the server announces.
enum class TokenType : std::uint32_t {
  kKeyword,
  kNumber,
  kString,
  kParameter,
  kMacro,
  kComment,
  kDecorator,
};
// Bits of the modifiers, in the order of the legend.
enum TokenModifier : std::uint32_t {
  kDeprecated = 1,
  kDocumentation = 2,
};

// The names of the legend (SemanticTokensLegend), in the order above.
std::span<const std::string_view> TokenTypeNames();
std::span<const std::string_view> TokenModifierNames();

// A token in the source as the checker counts it: line and column (the character of the code page
// 437 line) from 1, and its length in characters.
struct SourceToken {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  std::uint32_t length = 0;
  TokenType type = TokenType::kString;
  std::uint32_t modifiers = 0;
  friend bool operator==(const SourceToken&, const SourceToken&) = default;
};

// The tokens of the code page 437 bytes of a source (lines as mivotac cuts them), in order. A line
// the compiler stops at still gives what its split shows: its tag, when that is a keyword or a
// string number, and its value, when its quotes are sound.
std::vector<SourceToken> SourceTokens(std::string_view bytes);

// The tokens as the editor counts them in `text`, the document's text (UTF-8) whose bytes gave
// them with lines counted by `model`: the protocol's relative encoding, five numbers a token
// (line delta, start delta, length, type, modifiers). A token that the editor sees across a line
// end (a lone LF in a code page 437 line) is cut there in two. With `lines`, only the tokens that
// begin on the editor's lines [first, last] are given.
struct LineSpan {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};
std::vector<std::uint32_t> EncodeTokens(std::span<const SourceToken> tokens, std::string_view text,
                                        LineModel model, PositionEncoding encoding,
                                        std::optional<LineSpan> lines = std::nullopt);

}  // namespace mivota::lsp
