// Places in a document's text: the editor's positions in UTF-16 and UTF-8 units both ways, and the
// checker's lines and columns.
#include "tools/lsp/positions.h"

#include <gtest/gtest.h>

namespace mivota::lsp {
namespace {

// a, e acute (2 bytes, 1 UTF-16 unit), a face (4 bytes, 2 units), b; then CR LF, a lone CR and
// an LF as line ends.
constexpr std::string_view kText =
    "a\xC3\xA9\xF0\x9F\x98\x80"
    "b\r\nx\ry\nz";

TEST(Positions, OffsetsOfTheEditorsPositionsInBothEncodings) {
  struct Case {
    Position position;
    PositionEncoding encoding;
    std::size_t offset;
  };
  const auto u16 = PositionEncoding::kUtf16;
  const auto u8 = PositionEncoding::kUtf8;
  const Case cases[] = {
      {{0, 0}, u16, 0},  {{0, 2}, u16, 3},  {{0, 3}, u16, 3},  // within the surrogate pair
      {{0, 4}, u16, 7},  {{0, 5}, u16, 8},  {{0, 99}, u16, 8}, {{1, 0}, u16, 10}, {{2, 0}, u16, 12},
      {{3, 1}, u16, 15}, {{9, 0}, u16, 15}, {{0, 1}, u8, 1},   {{0, 2}, u8, 1},   {{0, 3}, u8, 3},
      {{0, 6}, u8, 3},   {{0, 7}, u8, 7},   {{1, 1}, u8, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position.line << ":" << c.position.character
                                    << (c.encoding == u8 ? " utf-8" : " utf-16"));
    EXPECT_EQ(OffsetOf(kText, c.position, c.encoding), c.offset);
  }
}

TEST(Positions, PositionsOfOffsetsAreTheWayBack) {
  for (const PositionEncoding encoding : {PositionEncoding::kUtf16, PositionEncoding::kUtf8}) {
    EditorPositions walk(kText, encoding);
    for (std::size_t offset = 0; offset <= kText.size(); ++offset) {
      SCOPED_TRACE(offset);
      const Position position = PositionOf(kText, offset, encoding);
      EXPECT_EQ(walk.PositionOf(offset), position) << "the walk forwards agrees";
      // Back to the offset, or to the start of the character (or line end) it is within.
      const std::size_t back = OffsetOf(kText, position, encoding);
      EXPECT_LE(back, offset);
      EXPECT_GE(back + 3, offset);
    }
  }
  EXPECT_EQ(PositionOf(kText, 7, PositionEncoding::kUtf16), (Position{0, 4}));
  EXPECT_EQ(PositionOf(kText, 7, PositionEncoding::kUtf8), (Position{0, 7}));
  EXPECT_EQ(PositionOf(kText, 9, PositionEncoding::kUtf16), (Position{0, 5}));  // CR|LF
  EXPECT_EQ(PositionOf(kText, 12, PositionEncoding::kUtf16), (Position{2, 0}));
  EXPECT_EQ(PositionOf(kText, 99, PositionEncoding::kUtf16), (Position{3, 1}));
}

TEST(CheckerPlaces, CountsLinesAsTheCheckerReadsTheSource) {
  // As code page 437, the LF after "ab" is a byte within line 1.
  constexpr std::string_view text = "ab\ncd\r\nef\rg";
  CheckerPlaces cp437(text, LineModel::kCarriageReturn);
  EXPECT_EQ(cp437.OffsetOf(1, 4), 3u);
  EXPECT_EQ(cp437.OffsetOf(1, 99), 5u);
  EXPECT_EQ(cp437.OffsetOf(2, 1), 7u);
  EXPECT_EQ(cp437.OffsetOf(3, 1), 10u);
  EXPECT_EQ(cp437.OffsetOf(4, 1), 11u);
  EXPECT_EQ(cp437.OffsetOf(1, 2), 1u) << "a place before the last starts the walk again";

  CheckerPlaces utf8(text, LineModel::kAnyEnd);
  EXPECT_EQ(utf8.OffsetOf(2, 2), 4u);
  EXPECT_EQ(utf8.OffsetOf(3, 2), 8u);
  EXPECT_EQ(utf8.OffsetOf(4, 1), 10u);

  // Columns count characters; a byte order mark is none.
  CheckerPlaces marked("\xEF\xBB\xBF\xC3\xA9x", LineModel::kAnyEnd);
  EXPECT_EQ(marked.OffsetOf(1, 1), 3u);
  EXPECT_EQ(marked.OffsetOf(1, 2), 5u);
}

}  // namespace
}  // namespace mivota::lsp
