/*
 * Converts between the editor's UTF-8 text and a source's code page 437 bytes, and expresses
 * changes as the protocol's text edits. LineEdits builds on the rest: it splits old and new bytes
 * with CompilerLines, finds the runs that differ, places each in the editor's text and writes the
 * new lines as characters with the document's own line end. All ranges refer to the text before
 * any change, so the edits of one result belong together.
 */
#include "tools/lsp/edits.h"

#include "textutil/cp437.h"
#include "tools/workflow/unified_diff.h"

namespace mivota::lsp {

std::string TextOfCp437(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) AppendUtf8(text, Cp437ToUnicode(static_cast<unsigned char>(c)));
  return text;
}

// All or nothing: one malformed sequence or character without a byte voids the whole result.
// DecodeUtf8 moves pos forward, which is what ends the loop.
std::optional<std::string> Cp437OfText(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::optional<char32_t> c = DecodeUtf8(text, pos);
    const std::optional<unsigned char> byte = c ? UnicodeToCp437(*c) : std::nullopt;
    if (!byte) return std::nullopt;
    bytes += static_cast<char>(*byte);
  }
  return bytes;
}

// Only the first line end decides, so "a\rb\n" gives a lone CR.
std::string_view LineEndOf(std::string_view text) {
  const std::size_t at = text.find_first_of("\r\n");
  if (at == std::string_view::npos) return "\r\n";
  if (text[at] == '\n') return "\n";
  return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

// The search begins at the byte before offset, so an offset just after a line end is already on
// the new line: in "ab\ncd" both 3 and 4 give 3. Offset 0 is handled apart, since offset - 1 would
// wrap around.
std::size_t EditorLineStart(std::string_view text, std::size_t offset) {
  const std::size_t end =
      text.find_last_of("\r\n", offset == 0 ? std::string_view::npos : offset - 1);
  if (offset == 0 || end == std::string_view::npos) return 0;
  return end + 1;
}

// Equal from and to make an insertion, and an empty new_text a deletion.
OrderedJson TextEdit(std::string_view text, std::size_t from, std::size_t to,
                     std::string_view new_text, PositionEncoding encoding) {
  EditorPositions positions(text, encoding);
  const Position start = positions.PositionOf(from);
  const Position end = positions.PositionOf(to);
  return {{"range",
           {{"start", {{"line", start.line}, {"character", start.character}}},
            {"end", {{"line", end.line}, {"character", end.character}}}}},
          {"newText", new_text}};
}

// The results are views into bytes, which must outlive them. A final line end adds no empty line:
// "a\r\nb\r" gives "a" and "b", while "\r\r" gives two empty lines.
std::vector<std::string_view> CompilerLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t cr = bytes.find('\r');
    if (cr == std::string_view::npos) {
      lines.push_back(bytes);
      break;
    }
    lines.push_back(bytes.substr(0, cr));
    bytes.remove_prefix(cr + (cr + 1 < bytes.size() && bytes[cr + 1] == '\n' ? 2 : 1));
  }
  return lines;
}

std::vector<OrderedJson> LineEdits(std::string_view text, LineModel model,
                                   std::string_view old_bytes, std::string_view new_bytes,
                                   PositionEncoding encoding) {
  const std::vector<std::string_view> old_lines = CompilerLines(old_bytes);
  const std::vector<std::string_view> new_lines = CompilerLines(new_bytes);
  const std::string_view line_end = LineEndOf(text);
  // Whether the last line of a text ends with a line end: as the checker counts lines.
  const auto ends = [](std::string_view t, LineModel m) {
    // An empty text counts as ended, so that no stray line end is put before its first line.
    return t.empty() || t.back() == '\r' || t.ends_with("\r\n") ||
           (m == LineModel::kAnyEnd && t.back() == '\n');
  };
  std::vector<OrderedJson> edits;
  CheckerPlaces places(text, model);
  for (const workflow::ChangedRun& run : workflow::ChangedLines(old_lines, new_lines)) {
    const std::size_t from = places.OffsetOf(run.old_begin + 1, 1);
    const std::size_t to = places.OffsetOf(run.old_begin + run.old_count + 1, 1);
    std::string replacement;
    if (to != text.size()) {
      for (std::size_t j = run.new_begin; j < run.new_begin + run.new_count; ++j) {
        replacement += TextOfCp437(new_lines[j]);
        replacement += line_end;
      }
    } else {
      // At the end of the text: a last line without a line end gets one before new lines follow
      // it, and the new last line ends as the new bytes do.
      if (run.old_count == 0 && run.new_count > 0 && !ends(text, model)) replacement += line_end;
      for (std::size_t j = run.new_begin; j < run.new_begin + run.new_count; ++j) {
        if (j > run.new_begin) replacement += line_end;
        replacement += TextOfCp437(new_lines[j]);
      }
      // Going from "a" to "a\r\nb\r\n" inserts a line end to close "a", then "b", then this last
      // line end. new_bytes are judged by the compiler's rule, under which a lone LF ends no line.
      if (run.new_count > 0 && ends(new_bytes, LineModel::kCarriageReturn)) replacement += line_end;
    }
    edits.push_back(TextEdit(text, from, to, replacement, encoding));
  }
  return edits;
}

}  // namespace mivota::lsp
