/*
 * Works out what can be typed at a cursor in a language source and returns it as the protocol's
 * completion list. Completion gathers the open document, the client's snippet support and, for a
 * translation, its parsed base into one query, and Completions looks at the text from the start of
 * the line to the cursor. Without a space there, the cursor is in a tag, and keywords or missing
 * string numbers are offered; past a space and a quote it is in a value, where an unfinished
 * placeholder or escape is completed. The helpers add to one shared Items, whose text turns their
 * byte offsets into editor ranges.
 */
#include "tools/lsp/completion.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "source/escapes.h"
#include "source/keywords.h"
#include "source/placeholders.h"
#include "tools/lsp/edits.h"
#include "tools/lsp/features.h"
#include "tools/workflow/workflow.h"

namespace mivota::lsp {
namespace {

// CompletionItemKind and InsertTextFormat of the protocol.
constexpr int kKindKeyword = 14;
constexpr int kKindValue = 12;
constexpr int kKindVariable = 6;
constexpr int kKindConstant = 21;
constexpr int kPlainText = 1;
constexpr int kSnippet = 2;

// The names of the control bytes, for the documentation of an escape.
constexpr std::array<std::string_view, 32> kControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// The bytes a "#" escape is offered for: those that a text cannot hold as they are (the control
// bytes), or that would be read as something else (the quote ends a value before a remark, "#",
// "%" and "^" begin an escape or a placeholder).
constexpr std::string_view kHexOffered =
    "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15\x16"
    "\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x22\x23\x25\x5E";

// Two upper-case digits, so 0x07 gives "07"; the third char of the buffer holds the terminating
// NUL.
std::string Hex(unsigned char byte) {
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", byte);
  return digits;
}

// What a byte is, for the detail of an item: "the byte 0x07 (BEL)".
std::string ByteDetail(unsigned char byte) {
  std::string detail = "the byte 0x" + Hex(byte);
  // The table has 32 names, so 0x1F is the last byte shown by name; from 0x20 on, the byte is
  // shown as its code page 437 character.
  if (byte < kControlNames.size()) {
    detail += " (" + std::string(kControlNames[byte]) + ")";
  } else {
    detail += " '" + TextOfCp437(std::string_view(reinterpret_cast<const char*>(&byte), 1)) + "'";
  }
  return detail;
}

std::string Count(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// The items gathered so far, with the document they edit. It only views the text, which must
// outlive it; offsets passed to Edit are bytes of that UTF-8 text.
struct Items {
  std::string_view text;
  PositionEncoding encoding;
  std::vector<OrderedJson> list;

  OrderedJson Edit(std::size_t from, std::size_t to, std::string_view new_text) const {
    return TextEdit(text, from, to, new_text, encoding);
  }
};

// Offers every keyword, whatever letters are already typed: filterText leaves the narrowing to the
// client. The edit replaces [from, to), the letters typed, with the tag, a space and the opening
// quote. The "0" that begins sortText puts keywords before string numbers, which begin with "1",
// where an empty line offers both.
void AddKeywords(Items& items, std::size_t from, std::size_t to, bool snippets) {
  for (const KeywordInfo& info : kKeywords) {
    std::string room = Count(info.capacity);
    if (info.upper_cased) room += ", upper-cased";
    std::string documentation =
        info.counted() ? "Sets " + std::string(info.field_name) + " of the header: the first " +
                             Count(info.capacity) + " of the value" +
                             (info.upper_cased ? ", upper-cased." : ".")
                       : "Sets " + std::string(info.field_name) +
                             " of the header: the first byte of the value (a quote for an empty "
                             "one).";
    // A snippet goes on with $1 and a closing quote, which leaves the cursor between the quotes;
    // plain text stops after the opening quote.
    const std::string head = std::string(info.tag) + " \"";
    items.list.push_back({{"label", info.tag},
                          {"kind", kKindKeyword},
                          {"detail", room},
                          {"documentation", documentation},
                          {"sortText", "0" + std::string(info.tag)},
                          {"filterText", info.tag},
                          {"insertTextFormat", snippets ? kSnippet : kPlainText},
                          {"textEdit", items.Edit(from, to, head + (snippets ? "$1\"" : "\""))}});
  }
}

// Offers each base string that the document lacks. query.base must not be null; without
// has_string, no string is held back as already present.
void AddMissingStrings(Items& items, const CompletionQuery& query, std::size_t line_start,
                       std::size_t to) {
  const std::string_view line_end = LineEndOf(query.text);
  // The line end before the line of the completion, where the marks above it go.
  std::optional<std::size_t> above;
  if (line_start > 0) {
    // Steps back over the whole line end, so that the insertion lands before it. For "A\r\n" the
    // line starts at 3, the LF is at 2 and the CR at 1, so the marks go in at 1; stopping at 2
    // would split the CR LF pair.
    above = line_start - 1;
    if (query.text[*above] == '\n' && *above > 0 && query.text[*above - 1] == '\r') --*above;
  }
  // What follows on the line goes onto a line of its own after the string's lines.
  const bool more = to < query.text.size() && query.text[to] != '\r' && query.text[to] != '\n';
  for (const workflow::SourceString& string : query.base->strings) {
    if (query.has_string && query.has_string(string.number)) continue;
    const std::optional<std::vector<std::string>> lines =
        workflow::NewStringLines(*query.base, string.number, true);
    if (!lines || lines->empty()) continue;
    // The marks before the first copy (a mark is a comment; a copy is a live line).
    std::size_t marks = 0;
    // On the document's first line marks stays 0, and every line goes into the item's own edit.
    if (above) {
      while (marks < lines->size() && (*lines)[marks].starts_with(';')) ++marks;
    }
    // The two parts are joined differently. head is inserted at the end of an existing line, so a
    // line end comes before each of its lines; rest starts at a line start, so line ends go only
    // between its lines. With one mark M and copies A and B, head is end+M and rest is A+end+B.
    std::string head, rest, shown;
    for (std::size_t i = 0; i < lines->size(); ++i) {
      const std::string line = TextOfCp437((*lines)[i]);
      shown += line + "\n";
      std::string& into = i < marks ? head : rest;
      if (i < marks) {
        into += line_end;
        into += line;
      } else {
        if (i > marks) into += line_end;
        into += line;
      }
    }
    if (more) rest += line_end;
    const std::string number = std::to_string(string.number);
    // sortText pads the number with zeros to three digits, so that text order follows number
    // order: 7 sorts as "1007" and 42 as "1042", where unpadded "42" would come before "7".
    OrderedJson item = {
        {"label", number},
        {"kind", kKindValue},
        {"detail", "string " + number + " of the base, untranslated"},
        {"documentation", {{"kind", "plaintext"}, {"value", shown}}},
        {"sortText", "1" + std::string(3 - std::min<std::size_t>(3, number.size()), '0') + number},
        {"filterText", number},
        {"insertTextFormat", kPlainText},
        {"textEdit", items.Edit(line_start, to, rest)}};
    OrderedJson additional = OrderedJson::array();
    // head has content only when marks were counted, which needs a line before this one, so above
    // holds a value here. The insertion lies before line_start and therefore does not overlap the
    // item's own edit, as the protocol demands of additional edits.
    if (!head.empty()) additional.push_back(items.Edit(*above, *above, head));
    item["additionalTextEdits"] = std::move(additional);
    items.list.push_back(std::move(item));
  }
}

// The offset of the character `count` characters before `offset`.
std::size_t CharactersBefore(std::string_view text, std::size_t offset, std::size_t count) {
  // UTF-8 continuation bytes (10xxxxxx) are stepped over without being counted, so the result is
  // at the first byte of a character. Going back one from after "é" (C3 A9) passes A9 and counts
  // C3. It stops at 0 when the text has fewer characters than asked for.
  while (count > 0 && offset > 0) {
    --offset;
    if ((static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80) --count;
  }
  return offset;
}

// Inside a value: what the last "%", "^" or "#" before the cursor begins, when it is not complete.
void AddInValue(Items& items, std::string_view value, std::size_t cursor) {
  // In code page 437 one byte is one character, so a distance in v is a count of characters, which
  // CharactersBefore turns back into a UTF-8 offset. A value with a character that has no byte
  // gets no items.
  const std::optional<std::string> bytes = Cp437OfText(value);
  if (!bytes) return;
  const std::string_view v = *bytes;
  // The scan runs from the start of the value, not back from the cursor, because only what came
  // before tells whether a "%", "^" or "#" begins something or belongs to the sequence before it.
  for (std::size_t i = 0; i < v.size();) {
    const char c = v[i];
    if (c == '%') {
      // A "%" and the byte after it are passed as a pair, whatever that byte is. In "%A%" the
      // first pair is skipped and the last "%" is the open one; in "%#" the "#" begins no escape.
      if (i + 1 < v.size()) {
        i += 2;
        continue;
      }
      const std::size_t from = CharactersBefore(items.text, cursor, v.size() - i);
      for (const char letter : kPlaceholderLetters) {
        const std::string label = std::string("%") + letter;
        // Adding 0x20 turns an ASCII capital into its small letter. StoredIdentifier is asked
        // about that form, so the documentation can say whether the text keeps it or stores the
        // capital.
        const char lower = static_cast<char>(letter + 0x20);
        const std::string stored(1, StoredIdentifier(lower));
        items.list.push_back(
            {{"label", label},
             {"kind", kKindVariable},
             {"detail", "placeholder"},
             {"documentation",
              "The placeholder %" + std::string(1, letter) + ", also written %" +
                  std::string(1, lower) +
                  (stored[0] == letter ? ", which the text stores as %" + std::string(1, letter)
                                       : ", which the text stores as written") +
                  "."},
             {"filterText", label},
             {"textEdit", items.Edit(from, cursor, label)}});
      }
      return;
    }
    if (c == '^' || c == '#') {
      const EscapeStep step = ExpandStep(v, i);
      // An escape is offered only if it is both short of its full length ("^" with nothing after
      // it, "#" with fewer than three bytes used) and reaches the cursor. Otherwise the scan moves
      // on by step.used, which must therefore be at least 1.
      const bool open = c == '^' ? step.used == 1 : step.used < 3;
      if (!open || i + step.used != v.size()) {
        i += step.used;
        continue;
      }
      // The range begins at the "^" or "#" itself, so a digit typed already is replaced along with
      // it: "#07" takes the place of "#0".
      const std::size_t from = CharactersBefore(items.text, cursor, v.size() - i);
      // An item of `escape`, which shows the byte the core makes of it.
      const auto offer = [&](const std::string& escape) {
        const EscapeStep made = ExpandStep(escape, 0);
        items.list.push_back({{"label", escape},
                              {"kind", kKindConstant},
                              {"detail", ByteDetail(made.produced)},
                              {"filterText", escape},
                              {"sortText", Hex(made.produced)},
                              {"textEdit", items.Edit(from, cursor, escape)}});
      };
      if (c == '^') {
        for (char after = 'A'; after <= '_'; ++after) offer(std::string("^") + after);
      } else {
        for (const char wanted : kHexOffered) offer("#" + Hex(static_cast<unsigned char>(wanted)));
      }
      return;
    }
    ++i;
  }
}

// True for an empty string, which is why an empty line offers both keywords and string numbers.
bool AllOf(std::string_view s, bool (*pred)(char)) {
  for (const char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

}  // namespace

OrderedJson Completions(const CompletionQuery& query) {
  Items items{query.text, query.encoding, {}};
  const std::size_t cursor = OffsetOf(query.text, query.position, query.encoding);
  const std::size_t line_start = EditorLineStart(query.text, cursor);
  const std::string_view prefix = query.text.substr(line_start, cursor - line_start);
  const std::size_t space = prefix.find(' ');
  if (space == std::string_view::npos) {
    // In the tag.
    const bool letters =
        AllOf(prefix, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
    const bool digits = AllOf(prefix, [](char c) { return c >= '0' && c <= '9'; });
    if (letters) AddKeywords(items, line_start, cursor, query.snippets);
    if (digits && query.base != nullptr) AddMissingStrings(items, query, line_start, cursor);
  } else if (!prefix.starts_with(';')) {
    // The value begins after the first quote that follows the first space; before that quote there
    // is nothing to offer.
    const std::size_t quote = prefix.find('"', space);
    if (quote != std::string_view::npos) AddInValue(items, prefix.substr(quote + 1), cursor);
  }
  OrderedJson list = OrderedJson::array();
  for (OrderedJson& item : items.list) list.push_back(std::move(item));
  // isIncomplete is false because the list does not depend on how much of a tag is typed, so the
  // client can narrow it without asking again.
  return {{"isIncomplete", false}, {"items", std::move(list)}};
}

// Answers null when the document is not open or the position is missing or malformed.
RequestResult Completion(RequestContext& context, const Json& params) {
  const OpenDocument* document = context.DocumentOf(params);
  const std::optional<Position> position = PositionAt(params, "position");
  if (document == nullptr || !position) return OrderedJson(nullptr);
  CompletionQuery query;
  query.text = document->text;
  query.position = *position;
  query.encoding = context.encoding();
  if (const Json* client = context.client_capabilities()) {
    const Json* snippets =
        Path(*client, {"textDocument", "completion", "completionItem", "snippetSupport"});
    query.snippets = snippets != nullptr && snippets->is_boolean() && snippets->get<bool>();
  }
  // Declared out here because the query only points to the parsed base; both it and its bytes stay
  // alive until Completions returns.
  std::optional<workflow::MarkedSource> base;
  std::optional<SourceBytes> base_bytes;
  Workspace& workspace = context.workspace();
  if (const SourceIndex* source = workspace.Find(document->path)) {
    if (const SourceIndex* base_index = workspace.BaseOf(*source)) {
      base_bytes = workspace.Bytes(base_index->path());
      if (base_bytes) {
        base.emplace();
        // A true result means that the base could not be read. It is then dropped, and only the
        // missing strings go unoffered.
        if (workflow::ReadMarkedSource(base_bytes->bytes, *base)) base.reset();
      }
    }
    // A string that the index knows without a live line, as from its marks alone, counts as
    // missing and is still offered.
    query.has_string = [source](std::uint16_t number) {
      const IndexedString* string = source->Find(number);
      return string != nullptr && string->live();
    };
  }
  if (base) query.base = &*base;
  return Completions(query);
}

}  // namespace mivota::lsp
