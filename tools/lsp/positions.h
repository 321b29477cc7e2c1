// Places in a document's text, which the server holds as the editor sent it (UTF-8), in the two
// ways they are counted:
// - as the editor counts them: a line ends at LF, CR LF or a lone CR, and a character is counted
//   in the units of the position encoding agreed at the start, UTF-16 code units by default or
//   UTF-8 bytes;
// - as the checker counts them in the source's bytes: lines as mivotac reads them (a code page 437
//   source's line ends at CR, one LF after it belonging to the line end, so that a lone LF is a
//   byte within the line; a UTF-8 source's at LF, CR LF or a lone CR), and columns in the bytes of
//   the code page 437 line, which are the characters of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mivota::lsp {

enum class PositionEncoding { kUtf16, kUtf8 };

// A place as the editor names it, both from 0.
struct Position {
  std::uint64_t line = 0;
  std::uint64_t character = 0;
  bool operator==(const Position&) const = default;
};

// How the checker splits the source into lines.
enum class LineModel {
  kCarriageReturn,  // code page 437: a line ends at CR (CR LF one line end)
  kAnyEnd,          // UTF-8: a line ends at LF, CR LF or a lone CR
};

// The offset in `text` of `position`. A character beyond the end of its line is the line's end
// (before its line end); a line beyond the last is the end of the text; a place within a
// character (half of a surrogate pair, a byte within a UTF-8 sequence) is that character's start.
std::size_t OffsetOf(std::string_view text, Position position, PositionEncoding encoding);

// The position of `offset` in `text` (an offset within a character counts as its start).
Position PositionOf(std::string_view text, std::size_t offset, PositionEncoding encoding);

// Finds the offsets of the checker's places in `text`, walking forwards: places asked for in
// ascending order cost one walk over the text in all; one before the last asked for begins the
// walk again. A UTF-8 byte order mark at the start is no character of the checker's first line.
class CheckerPlaces {
 public:
  CheckerPlaces(std::string_view text, LineModel model);

  // The offset of the character `column` (from 1) of line `line` (from 1); a column beyond the
  // line is its end, a line beyond the last the end of the text.
  std::size_t OffsetOf(std::uint64_t line, std::uint64_t column);

 private:
  void Restart();
  std::string_view text_;
  LineModel model_;
  std::uint64_t line_ = 1;  // the line that begins at line_start_
  std::size_t line_start_ = 0;
};

// The same for the editor's positions of ascending offsets.
class EditorPositions {
 public:
  EditorPositions(std::string_view text, PositionEncoding encoding)
      : text_(text), encoding_(encoding) {}
  Position PositionOf(std::size_t offset);

 private:
  std::string_view text_;
  PositionEncoding encoding_;
  std::size_t at_ = 0;  // the offset of `position_`
  Position position_;
};

// The offset of the end of the character that begins at `offset` (the text's end at its end),
// and whether a line end begins there.
std::size_t NextCharacter(std::string_view text, std::size_t offset);
bool IsLineEnd(std::string_view text, std::size_t offset);

}  // namespace mivota::lsp
