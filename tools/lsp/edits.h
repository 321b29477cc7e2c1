// Edits of a document as the editor holds it (UTF-8), made from the code page 437 bytes of a
// source: what completion and the code actions share. A code page 437 byte is the one character
// it stands for, in a source that declares UTF-8 as in any other, so that a line made by the
// workflow goes into either as its characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lsp/framing.h"
#include "tools/lsp/positions.h"

namespace mivota::lsp {

// The characters of code page 437 bytes, each byte as its character (control bytes, CR and LF
// among them, as they are).
std::string TextOfCp437(std::string_view bytes);
// The code page 437 bytes of the characters of `text`; nothing when one has no byte.
std::optional<std::string> Cp437OfText(std::string_view text);

// The line end of a document: the first it has (CR LF, LF or a lone CR); CR LF when it has none.
std::string_view LineEndOf(std::string_view text);

// The offset of the start of the editor's line that holds `offset`.
std::size_t EditorLineStart(std::string_view text, std::size_t offset);

// A TextEdit of the protocol: the bytes [from, to) of `text` replaced by `new_text`.
OrderedJson TextEdit(std::string_view text, std::size_t from, std::size_t to,
                     std::string_view new_text, PositionEncoding encoding);

// The lines of a source's code page 437 bytes as the compiler reads them: each ends at CR, one LF
// after it belonging to its line end; a lone LF is a byte of its line. Without their line ends.
std::vector<std::string_view> CompilerLines(std::string_view bytes);

// The edits that make `text`, whose lines are those of `old_bytes` (as the checker counts them by
// `model`), into a text of the lines of `new_bytes`: the runs of lines that differ, each replaced
// by the new lines as characters, each ended by the document's line end (LineEndOf). Empty when
// the lines are the same.
std::vector<OrderedJson> LineEdits(std::string_view text, LineModel model,
                                   std::string_view old_bytes, std::string_view new_bytes,
                                   PositionEncoding encoding);

}  // namespace mivota::lsp
