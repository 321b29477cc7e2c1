#include "tools/lsp/positions.h"

#include <algorithm>

namespace mivota::lsp {
namespace {

// The bytes of the UTF-8 sequence that `lead` begins; a byte that begins none counts as one.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 1;
}

// The units of the character of `bytes` bytes in `encoding`.
std::uint64_t Units(std::size_t bytes, PositionEncoding encoding) {
  if (encoding == PositionEncoding::kUtf8) return bytes;
  return bytes == 4 ? 2 : 1;
}

// The size of the line end at `offset` (LF, CR LF, a lone CR), 0 for none.
std::size_t LineEndAt(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return 0;
  if (text[offset] == '\n') return 1;
  if (text[offset] != '\r') return 0;
  return offset + 1 < text.size() && text[offset + 1] == '\n' ? 2 : 1;
}

}  // namespace

std::size_t NextCharacter(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  return std::min(text.size(), offset + SequenceLength(static_cast<unsigned char>(text[offset])));
}

bool IsLineEnd(std::string_view text, std::size_t offset) { return LineEndAt(text, offset) != 0; }

std::size_t OffsetOf(std::string_view text, Position position, PositionEncoding encoding) {
  std::size_t at = 0;
  for (std::uint64_t line = 0; line < position.line; ++line) {
    while (at < text.size() && !IsLineEnd(text, at)) ++at;
    if (at >= text.size()) return text.size();
    at += LineEndAt(text, at);
  }
  std::uint64_t units = 0;
  while (at < text.size() && !IsLineEnd(text, at)) {
    const std::size_t next = NextCharacter(text, at);
    units += Units(next - at, encoding);
    if (units > position.character) break;
    at = next;
  }
  return at;
}

Position PositionOf(std::string_view text, std::size_t offset, PositionEncoding encoding) {
  return EditorPositions(text, encoding).PositionOf(offset);
}

Position EditorPositions::PositionOf(std::size_t offset) {
  offset = std::min(offset, text_.size());
  if (offset < at_) {
    at_ = 0;
    position_ = {};
  }
  while (at_ < offset) {
    if (const std::size_t end = LineEndAt(text_, at_)) {
      if (at_ + end > offset) break;  // between the CR and the LF of a line end
      at_ += end;
      ++position_.line;
      position_.character = 0;
      continue;
    }
    const std::size_t next = NextCharacter(text_, at_);
    if (next > offset) break;
    position_.character += Units(next - at_, encoding_);
    at_ = next;
  }
  return position_;
}

CheckerPlaces::CheckerPlaces(std::string_view text, LineModel model) : text_(text), model_(model) {
  Restart();
}

void CheckerPlaces::Restart() {
  line_ = 1;
  line_start_ = 0;
  // A byte order mark is left out of the source that the checker reads.
  if (model_ == LineModel::kAnyEnd && text_.starts_with("\xEF\xBB\xBF")) line_start_ = 3;
}

std::size_t CheckerPlaces::OffsetOf(std::uint64_t line, std::uint64_t column) {
  if (line < line_) Restart();
  const auto line_end = [&](std::size_t at) -> std::size_t {
    if (model_ == LineModel::kAnyEnd) return LineEndAt(text_, at);
    if (at >= text_.size() || text_[at] != '\r') return 0;
    return at + 1 < text_.size() && text_[at + 1] == '\n' ? 2 : 1;
  };
  while (line_ < line) {
    std::size_t at = line_start_;
    while (at < text_.size() && line_end(at) == 0) ++at;
    if (at >= text_.size()) return text_.size();
    line_start_ = at + line_end(at);
    ++line_;
  }
  std::size_t at = line_start_;
  for (std::uint64_t n = 1; n < column && at < text_.size() && line_end(at) == 0; ++n) {
    at = NextCharacter(text_, at);
  }
  return at;
}

}  // namespace mivota::lsp
