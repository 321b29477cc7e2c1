#include "tools/lsp/semantic_tokens.h"

#include "tools/lsp/features.h"
#include "tools/lsp/index.h"
#include "tools/lsp/json_rpc.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "langdata/record.h"
#include "source/escapes.h"
#include "source/keywords.h"
#include "source/line_scanner.h"
#include "source/placeholders.h"
#include "source/reader.h"
#include "source/string_line.h"
#include "tools/workflow/marked_source.h"

namespace mivota::lsp {
namespace {

constexpr std::array<std::string_view, 7> kTypeNames = {
    "keyword", "number", "string", "parameter", "macro", "comment", "decorator"};
constexpr std::array<std::string_view, 2> kModifierNames = {"deprecated", "documentation"};
static_assert(static_cast<std::size_t>(TokenType::kDecorator) + 1 == kTypeNames.size());

// Where the tokens of one physical line go.
struct LineTokens {
  std::vector<SourceToken>& out;
  std::uint32_t line;
  std::uint32_t modifiers = 0;

  // A token of the bytes [at, at + length) of the physical line.
  void Add(std::size_t at, std::size_t length, TokenType type, std::uint32_t extra = 0) {
    if (length == 0) return;
    out.push_back({line, static_cast<std::uint32_t>(at + 1), static_cast<std::uint32_t>(length),
                   type, modifiers | extra});
  }
};

// The value of a string line or a mark, the bytes [begin, end) of `line` (its quotes stand around
// them), at `offset` in the physical line: a string, with the placeholders and escapes within it.
// An escape takes its bytes before a placeholder is looked for among them (as the expansion runs
// on what the check accepted, "^%E" is the escape "^%" and an E); a "%" that the check refuses is
// part of the string.
void ValueTokens(std::string_view value, std::size_t at, LineTokens& tokens) {
  // The placeholders as the check walks over them: a "%" and its identifier go together.
  std::vector<bool> placeholder(value.size());
  for (std::size_t i = value.find('%'); i != std::string_view::npos; i = value.find('%', i)) {
    if (PlaceholderFault(value, i)) {
      ++i;
      continue;
    }
    placeholder[i] = true;
    i += 2;
  }
  std::size_t string_from = 0;  // of the string not yet given
  const auto string_to = [&](std::size_t to) {
    tokens.Add(at + string_from, to - string_from, TokenType::kString);
  };
  for (std::size_t i = 0; i < value.size();) {
    const EscapeStep step = ExpandStep(value, i);
    const char c = value[i];
    if (c == '%' && placeholder[i]) {
      string_to(i);
      tokens.Add(at + i, 2, TokenType::kParameter);
      string_from = i + 2;
      i += 2;
      continue;
    }
    if ((c == '^' && step.used == 2) || c == '#') {
      string_to(i);
      tokens.Add(at + i, step.used, TokenType::kMacro);
      string_from = i + step.used;
    }
    i += step.used;
  }
  string_to(value.size());
}

// The tokens of `view`, a line as the compiler splits it (or the line of a mark after its ";= "),
// which stands at `offset` in the physical line. Keyword values know no escapes or placeholders;
// a mark's text is in the form of a string's value whatever its tag.
void SplitTokens(std::string_view view, std::size_t offset, bool mark, LineTokens& tokens) {
  const SourceLineSplit split = SplitSourceLine(view);
  const std::optional<Keyword> keyword = LookupKeyword(split.tag.view());
  if (keyword) {
    tokens.Add(offset, split.tag_end, TokenType::kKeyword);
  } else if (!ParseStringTag(split.tag.view()).fault) {
    tokens.Add(offset, split.tag_end, TokenType::kNumber);
  }
  if (split.value.fault != QuoteFault::kNone) return;
  const std::size_t open = split.value.begin - 1;
  const std::size_t close = split.value.end;
  const bool string_line = !keyword && split.tag_end != 0 && IsDigit(view[0]);
  tokens.Add(offset + open, 1, TokenType::kString);
  const std::string_view value = view.substr(split.value.begin, close - split.value.begin);
  if (string_line || mark) {
    ValueTokens(value, offset + split.value.begin, tokens);
  } else {
    tokens.Add(offset + split.value.begin, value.size(), TokenType::kString);
  }
  tokens.Add(offset + close, 1, TokenType::kString);
  tokens.Add(offset + close + 1, view.size() - close - 1, TokenType::kComment);  // a remark
}

// A line as the compiler reads it: its first 255 bytes, the rest skipped like a comment.
void CompiledLineTokens(std::string_view line, std::size_t offset, LineTokens& tokens) {
  const std::string_view seen = line.substr(0, std::min(line.size(), Str255::kCapacity));
  SplitTokens(seen, offset, false, tokens);
  tokens.Add(offset + seen.size(), line.size() - seen.size(), TokenType::kComment);
}

// The mark prefix (";=", ";?", ";!" and the space) is three bytes, and so is the obsolete one.
constexpr std::size_t kMarkPrefix = 3;

void CommentLineTokens(std::string_view line, std::uint32_t number, LanguageRecord& record,
                       LineTokens& tokens) {
  workflow::SourceLine read;
  read.bytes = line;
  read.number = number;
  bool langid = false;
  // A comment line: the compiler takes it without a word, and the workflow tells what it is.
  (void)workflow::ReadSourceLine(record, static_cast<std::uint16_t>(number), read, langid);
  std::size_t at = 0;
  if (read.obsolete) {
    tokens.modifiers = kDeprecated;
    tokens.Add(0, 2, TokenType::kDecorator);
    at = workflow::kObsoletePrefix.size();
    if (read.kind != workflow::LineKind::kMark) {
      CompiledLineTokens(line.substr(at), at, tokens);
      return;
    }
  } else if (read.kind != workflow::LineKind::kMark) {
    tokens.Add(0, line.size(), TokenType::kComment);
    return;
  }
  tokens.Add(at, 2, TokenType::kDecorator);
  tokens.modifiers |= kDocumentation;
  SplitTokens(line.substr(at + kMarkPrefix), at + kMarkPrefix, true, tokens);
}

}  // namespace

std::span<const std::string_view> TokenTypeNames() { return kTypeNames; }
std::span<const std::string_view> TokenModifierNames() { return kModifierNames; }

std::vector<SourceToken> SourceTokens(std::string_view bytes) {
  std::vector<SourceToken> out;
  const auto record = std::make_unique<LanguageRecord>();
  MemorySource memory(bytes);
  LineScanner scanner(memory);
  Str255 scanned;
  std::size_t offset = 0;
  while (scanner.Next(scanned) == LineScanner::Result::kLine) {
    const auto length = static_cast<std::size_t>(scanner.physical_length());
    const std::string_view line = bytes.substr(offset, length);
    offset += length + scanner.ending_length();
    if (line.empty()) continue;
    LineTokens tokens{out, static_cast<std::uint32_t>(scanner.physical_line())};
    if (IsSkippedLine(line)) {
      CommentLineTokens(line, tokens.line, *record, tokens);
    } else {
      CompiledLineTokens(line, 0, tokens);
    }
  }
  return out;
}

std::vector<std::uint32_t> EncodeTokens(std::span<const SourceToken> tokens, std::string_view text,
                                        LineModel model, PositionEncoding encoding,
                                        std::optional<LineSpan> lines) {
  std::vector<std::uint32_t> data;
  CheckerPlaces places(text, model);
  EditorPositions positions(text, encoding);
  Position previous;
  const auto emit = [&](Position start, Position end, const SourceToken& token) {
    if (end.character <= start.character) return;
    if (lines && (start.line < lines->first || start.line > lines->last)) return;
    const std::uint64_t line_delta = start.line - previous.line;
    const std::uint64_t start_delta =
        line_delta == 0 ? start.character - previous.character : start.character;
    for (const std::uint64_t n :
         {line_delta, start_delta, end.character - start.character,
          static_cast<std::uint64_t>(token.type), static_cast<std::uint64_t>(token.modifiers)}) {
      data.push_back(static_cast<std::uint32_t>(n));
    }
    previous = start;
  };
  for (const SourceToken& token : tokens) {
    const std::size_t from = places.OffsetOf(token.line, token.column);
    const std::size_t to = places.OffsetOf(token.line, token.column + token.length);
    // Cut where the editor sees a line end: one piece a line.
    for (std::size_t piece = from; piece < to;) {
      std::size_t piece_end = piece;
      while (piece_end < to && !IsLineEnd(text, piece_end)) {
        piece_end = NextCharacter(text, piece_end);
      }
      const Position start = positions.PositionOf(piece);
      emit(start, positions.PositionOf(piece_end), token);
      if (piece_end >= to) break;
      piece = NextCharacter(text, piece_end);
      if (text[piece_end] == '\r' && piece < text.size() && text[piece] == '\n') ++piece;
    }
  }
  return data;
}

}  // namespace mivota::lsp

// The requests, over the open document's text.
namespace mivota::lsp {
namespace {

RequestResult TokensOf(RequestContext& context, const Json& params, std::optional<LineSpan> lines) {
  const OpenDocument* document = context.DocumentOf(params);
  if (document == nullptr) return OrderedJson(nullptr);
  OrderedJson data = OrderedJson::array();
  // A text with a character that code page 437 cannot hold is an encoding error, which its
  // diagnostics show, and has no tokens.
  if (const std::optional<SourceBytes> bytes = BytesOfText(document->text)) {
    const std::vector<SourceToken> tokens = SourceTokens(bytes->bytes);
    for (const std::uint32_t n :
         EncodeTokens(tokens, document->text, bytes->model, context.encoding(), lines)) {
      data.push_back(n);
    }
  }
  return OrderedJson{{"data", std::move(data)}};
}

}  // namespace

RequestResult SemanticTokensFull(RequestContext& context, const Json& params) {
  return TokensOf(context, params, std::nullopt);
}

RequestResult SemanticTokensRange(RequestContext& context, const Json& params) {
  const Json* range = Member(params, "range");
  const std::optional<Position> start = range ? PositionAt(*range, "start") : std::nullopt;
  const std::optional<Position> end = range ? PositionAt(*range, "end") : std::nullopt;
  if (!start || !end) return RequestError{kInvalidParams, "semanticTokens/range without a range"};
  // The end is not part of the range: a range up to the start of a line leaves that line out.
  const std::uint64_t last =
      end->character == 0 && end->line > start->line ? end->line - 1 : end->line;
  return TokensOf(context, params, LineSpan{start->line, last});
}

OrderedJson SemanticTokensLegend() {
  OrderedJson types = OrderedJson::array();
  for (const std::string_view name : TokenTypeNames()) types.push_back(name);
  OrderedJson modifiers = OrderedJson::array();
  for (const std::string_view name : TokenModifierNames()) modifiers.push_back(name);
  return {{"tokenTypes", std::move(types)}, {"tokenModifiers", std::move(modifiers)}};
}

}  // namespace mivota::lsp
