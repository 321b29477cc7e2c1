// textDocument/documentSymbol: the header keywords and the strings of a document, each string by
// its number and the first words of its text.
#include "textutil/cp437.h"
#include "tools/dump/source_writer.h"
#include "tools/lsp/features.h"

namespace mivota::lsp {
namespace {

// SymbolKind values.
constexpr int kSymbolProperty = 7;
constexpr int kSymbolString = 15;

// How many characters of a text a string's name shows.
constexpr std::size_t kFirstWords = 40;

// The first words of a text (a meaning) as a source writes it, in UTF-8: cut after the last
// space within kFirstWords characters, or at kFirstWords characters, with "..." where it is cut.
std::string FirstWords(std::string_view meaning) {
  const std::string written = dump::EncodeText(meaning);
  std::string_view shown = written;
  bool cut = false;
  if (shown.size() > kFirstWords) {
    const std::size_t space = shown.substr(0, kFirstWords + 1).rfind(' ');
    shown = shown.substr(0, space != std::string_view::npos && space > 0 ? space : kFirstWords);
    cut = true;
  }
  std::string text;
  for (const char c : shown) AppendUtf8(text, Cp437ToUnicode(static_cast<unsigned char>(c)));
  if (cut) text += "...";
  return text;
}

}  // namespace

RequestResult DocumentSymbols(RequestContext& context, const Json& params) {
  const OpenDocument* document = context.DocumentOf(params);
  if (document == nullptr) return OrderedJson(nullptr);
  const SourceIndex* source = context.workspace().Find(document->path);
  if (source == nullptr) return OrderedJson(nullptr);
  // A symbol's range runs from its first line to the start of the line after its last.
  const auto lines = [&](std::uint32_t first, std::uint32_t last) -> OrderedJson {
    return {{"start", PositionJson(context.PositionOf(*source, {first, 1}))},
            {"end", PositionJson(context.PositionOf(*source, {last + 1, 1}))}};
  };
  struct Symbol {
    std::uint32_t line;
    OrderedJson json;
  };
  std::vector<Symbol> symbols;
  for (const IndexedKeyword& k : source->keywords()) {
    const std::string_view tag = InfoOf(k.keyword).tag;
    const std::string name(tag.ends_with(':') ? tag.substr(0, tag.size() - 1) : tag);
    symbols.push_back(
        {k.line,
         {{"name", name},
          {"detail", FirstWords(k.stored)},
          {"kind", kSymbolProperty},
          {"range", lines(k.line, k.line)},
          {"selectionRange", context.Range(*source, {k.line, 1}, std::uint32_t(name.size()))}}});
  }
  for (const IndexedString& s : source->strings()) {
    if (!s.live()) continue;  // only marks or obsolete lines: no string of the document
    std::uint32_t first = s.first().line;
    std::uint32_t last = first;
    for (const NumberedLine& l : s.lines) {
      if (l.obsolete) continue;
      first = std::min(first, l.line);
      last = std::max(last, l.line);
    }
    const NumberedLine& at = s.first();
    std::string name = std::to_string(s.number);
    const std::string words = FirstWords(s.text.empty() && !s.keys.empty() ? s.keys[0] : s.text);
    if (!words.empty()) name += ": " + words;
    symbols.push_back({first,
                       {{"name", std::move(name)},
                        {"kind", kSymbolString},
                        {"range", lines(first, last)},
                        {"selectionRange", context.NumberRange(*source, at)}}});
  }
  std::stable_sort(symbols.begin(), symbols.end(),
                   [](const Symbol& a, const Symbol& b) { return a.line < b.line; });
  OrderedJson result = OrderedJson::array();
  for (Symbol& s : symbols) result.push_back(std::move(s.json));
  return result;
}

}  // namespace mivota::lsp
