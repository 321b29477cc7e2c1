// textDocument/hover: what the language file will hold of the line at hand.
// - on a line of a string: the text as it is stored (its text lines joined, written in the
//   canonical form of `mivota dump`), its key texts, its length against the 255 bytes an entry
//   holds, and the same string in every language of the program, the base first;
// - on an escape of a value ("^M", "#0D"): the byte it gives;
// - on a keyword line: the value stored, as its header field keeps it.
// Markdown where the client takes it, else plain text.
#include <algorithm>

#include "source/escapes.h"
#include "source/reader.h"
#include "textutil/cp437.h"
#include "tools/dump/source_writer.h"
#include "tools/lsp/features.h"

namespace mivota::lsp {
namespace {

// How many bytes an entry of the language file holds.
constexpr std::size_t kEntryRoom = Str255::kCapacity;

class Writer {
 public:
  explicit Writer(bool markdown) : markdown_(markdown) {}

  // Bytes of code page 437 as UTF-8.
  static std::string Utf8(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) AppendUtf8(text, Cp437ToUnicode(static_cast<unsigned char>(c)));
    return text;
  }
  // A meaning as a source writes it (mivota dump's canonical form), quoted.
  std::string Text(std::string_view meaning) const { return Quoted(dump::EncodeText(meaning)); }
  // Code page 437 bytes quoted: a code span of Markdown, else in double quotes.
  std::string Quoted(std::string_view bytes) const {
    const std::string text = Utf8(bytes);
    if (!markdown_) return "\"" + text + "\"";
    // A fence longer than any run of backticks in the text, and a space on each side, which a
    // code span drops.
    std::size_t run = 0;
    std::size_t longest = 0;
    for (const char c : text) {
      run = c == '`' ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    const std::string fence(longest + 1, '`');
    return fence + " " + text + " " + fence;
  }
  std::string Strong(std::string_view text) const {
    return markdown_ ? "**" + std::string(text) + "**" : std::string(text);
  }
  // Text that Markdown would take for markup: a file name with "_" or "*".
  std::string Plain(std::string_view text) const {
    if (!markdown_) return std::string(text);
    std::string out;
    for (const char c : text) {
      if (std::string_view("\\`*_[]<>#").find(c) != std::string_view::npos) out += '\\';
      out += c;
    }
    return out;
  }
  std::string Item(std::string_view text) const { return "- " + std::string(text) + "\n"; }
  bool markdown() const { return markdown_; }

 private:
  bool markdown_;
};

std::string NameOf(const SourceIndex& source) {
  const std::size_t slash = source.path().rfind('/');
  std::string name = slash == std::string::npos ? source.path() : source.path().substr(slash + 1);
  if (!source.language().empty()) name += " (" + Writer::Utf8(source.language()) + ")";
  return name;
}

std::string Hex(unsigned char byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {'0', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
}

std::string Bytes(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string StringHover(const Writer& w, RequestContext& context, const SourceIndex& source,
                        const IndexedString& string) {
  std::string out = w.Strong("string " + std::to_string(string.number)) + " of " +
                    w.Plain(NameOf(source)) + "\n\n";
  if (string.live()) {
    out += w.Item("stored: " + w.Text(string.text));
    if (!string.keys.empty()) {
      std::string keys;
      for (const std::string& key : string.keys) {
        keys += (keys.empty() ? "" : ", ") + w.Text(key);
      }
      out += w.Item((string.keys.size() == 1 ? "key text: " : "key texts: ") + keys);
    }
    const std::size_t length = string.StoredLength();
    if (length <= kEntryRoom) {
      out += w.Item(Bytes(length) + " of " + std::to_string(kEntryRoom));
    } else {
      out += w.Item(Bytes(length) + ": the language file keeps the first " +
                    std::to_string(kEntryRoom));
      // Its 0x00 bytes, after each key text, written as ^@.
      if (string.cut_entry) out += w.Item("kept: " + w.Text(*string.cut_entry));
    }
  } else {
    out += w.Item("no live line: the language file holds nothing of it");
  }
  if (string.memory) out += w.Item("memory of the base text: " + w.Text(*string.memory));

  Workspace& workspace = context.workspace();
  const SourceIndex* base = workspace.BaseOf(source);
  std::vector<const SourceIndex*> others;
  for (const SourceIndex* s : workspace.Program(source)) {
    if (s != &source && s != base) others.push_back(s);
  }
  if (base != nullptr) others.insert(others.begin(), base);
  if (others.empty()) return out;
  out += "\n" + w.Strong("in every other language") + "\n\n";
  for (const SourceIndex* s : others) {
    std::string line = w.Plain(NameOf(*s)) + (s == base ? ", the base: " : ": ");
    const IndexedString* same = s->Find(string.number);
    if (same == nullptr || !same->live()) {
      line += "none";
    } else if (same->cut_entry) {
      line += "cut to " + std::to_string(kEntryRoom) + " bytes, " + w.Text(*same->cut_entry);
    } else {
      line += w.Text(same->text);
      for (const std::string& key : same->keys) line += ", key " + w.Text(key);
    }
    out += w.Item(line);
  }
  return out;
}

std::string KeywordHover(const Writer& w, const IndexedKeyword& keyword) {
  const KeywordInfo& info = InfoOf(keyword.keyword);
  std::string out =
      w.Strong(std::string(info.tag)) + " sets " + std::string(info.field_name) + "\n\n";
  if (info.counted()) {
    out += w.Item("stored: " + w.Quoted(keyword.stored));
    out += w.Item(Bytes(keyword.stored.size()) + " of " + std::to_string(info.capacity) +
                  (info.upper_cased ? ", upper-cased" : ""));
  } else {
    const auto byte = static_cast<unsigned char>(keyword.stored.empty() ? 0 : keyword.stored[0]);
    out += w.Item("stored: the byte " + Hex(byte) + " " + w.Quoted(std::string(1, char(byte))));
    out += w.Item("one byte: the first of the value" +
                  std::string(keyword.value.empty() ? ", 0x22 for an empty one" : ""));
  }
  return out;
}

// The line `line` (from 1) of code page 437 bytes whose lines end at CR, one LF after it
// belonging to the line end.
std::string_view LineOf(std::string_view bytes, std::uint32_t line) {
  std::size_t at = 0;
  for (std::uint32_t l = 1; l < line; ++l) {
    const std::size_t cr = bytes.find('\r', at);
    if (cr == std::string_view::npos) return {};
    at = cr + 1 + (cr + 1 < bytes.size() && bytes[cr + 1] == '\n' ? 1 : 0);
  }
  const std::size_t end = std::min(bytes.find('\r', at), bytes.find('\x1A', at));
  return bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

// The escape of a string's value at `column` (from 1) of `line`, and the byte it gives.
struct Escape {
  std::size_t column;  // from 1
  std::size_t length;
  unsigned char byte;
};
std::optional<Escape> EscapeAt(std::string_view line, std::size_t column) {
  std::size_t inner = 0;  // a mark's or an obsolete line's line behind its prefix
  if (line.starts_with(";~ ")) inner = 3;
  if (line.size() >= inner + 3 && line[inner] == ';' && line[inner + 2] == ' ') inner += 3;
  const std::string_view live = line.substr(inner);
  const SourceLineSplit split = SplitSourceLine(live.substr(0, std::min(live.size(), kEntryRoom)));
  if (split.value.fault != QuoteFault::kNone) return std::nullopt;
  const std::string_view value =
      live.substr(split.value.begin, split.value.end - split.value.begin);
  const std::size_t wanted = column - 1 - inner - split.value.begin;  // in the value
  if (column - 1 < inner + split.value.begin || wanted >= value.size()) return std::nullopt;
  for (std::size_t i = 0; i < value.size();) {
    const EscapeStep step = ExpandStep(value, i);
    if (wanted < i + step.used) {
      if (step.used < 2) return std::nullopt;
      return Escape{inner + split.value.begin + i + 1, step.used, step.produced};
    }
    i += step.used;
  }
  return std::nullopt;
}

std::string EscapeHover(const Writer& w, std::string_view line, const Escape& escape) {
  const std::string_view written = line.substr(escape.column - 1, escape.length);
  std::string out = w.Strong("escape") + " " + w.Quoted(written) + "\n\n";
  if (escape.byte == 0) {
    out += w.Item("gives the byte 0x00, which a text does not keep: it adds nothing");
  } else {
    out += w.Item("gives the byte " + Hex(escape.byte) + " " +
                  w.Quoted(dump::EncodeText(std::string(1, char(escape.byte)))));
  }
  return out;
}

}  // namespace

RequestResult Hover(RequestContext& context, const Json& params) {
  const std::optional<RequestContext::At> at = context.AtPosition(params);
  if (!at) return OrderedJson(nullptr);
  const SourceIndex& source = *at->source;
  const Json* formats =
      context.client_capabilities() != nullptr
          ? Path(*context.client_capabilities(), {"textDocument", "hover", "contentFormat"})
          : nullptr;
  // Markdown where the client names it first (or names none).
  const bool markdown =
      formats == nullptr || !formats->is_array() || formats->empty() || (*formats)[0] == "markdown";
  const Writer w(markdown);
  std::string value;
  if (const IndexedString* string = source.StringAtLine(at->place.line)) {
    if (const std::optional<SourceBytes> bytes = BytesOfText(at->document->text)) {
      const std::string_view line = LineOf(bytes->bytes, at->place.line);
      if (const std::optional<Escape> escape = EscapeAt(line, at->place.column)) {
        value = EscapeHover(w, line, *escape);
      }
    }
    if (value.empty()) value = StringHover(w, context, source, *string);
  } else if (const IndexedKeyword* keyword = source.KeywordAtLine(at->place.line)) {
    value = KeywordHover(w, *keyword);
  } else {
    return OrderedJson(nullptr);
  }
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return OrderedJson{
      {"contents", {{"kind", markdown ? "markdown" : "plaintext"}, {"value", std::move(value)}}}};
}

}  // namespace mivota::lsp
