/*
 * Checks ExpandEscapes by giving it texts with "#" and "^" marks and comparing the returned Str255
 * with bytes worked out separately, or with limits that must hold for every pair of bytes. The
 * tests share no state.
 */
#include "source/escapes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace mivota {
namespace {

// Whatever the bytes, an expansion holds no 0x00 (key texts rely on that) and is never longer
// than its text.
TEST(ExpandEscapes, NeverGivesAZeroByteNorGrows) {
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 256; ++y) {
      const char a = static_cast<char>(x), b = static_cast<char>(y);
      // The mark has two bytes after it, then one; the last shape adds none, but a or b can be a
      // mark itself, even as the final byte.
      for (const std::string& text :
           {std::string{'#', a, b}, std::string{'^', a, b}, std::string{a, '#', b},
            std::string{a, '^', b}, std::string{a, b}}) {
        const Str255 result = ExpandEscapes(text);
        ASSERT_EQ(result.view().find('\0'), std::string_view::npos) << x << " " << y;
        ASSERT_LE(result.size(), text.size()) << x << " " << y;
      }
    }
  }
}

TEST(ExpandEscapes, TwoHexDigitsInEitherCaseGiveTheirByte) {
  const std::string digits = "0123456789ABCDEFabcdef";
  for (const char high : digits) {
    for (const char low : digits) {
      const std::string hex{high, low};
      const auto value = static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
      // A zero byte is dropped, so "#00x" gives "x", while "#41x" gives "Ax". The trailing "x"
      // shows that the escape ends after two digits.
      const std::string expected = value == 0 ? std::string("x") : std::string{value, 'x'};
      EXPECT_EQ(ExpandEscapes("#" + hex + "x").view(), expected) << hex;
    }
  }
}

TEST(ExpandEscapes, ACaretBeforeALetterGivesItsControlByte) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string control(1, static_cast<char>(letter - 'A' + 1));
    EXPECT_EQ(ExpandEscapes(std::string{'^', letter}).view(), control) << letter;
    // Adding 0x20 gives the ASCII lower-case letter: "^g" must give 0x07, just as "^G" does.
    EXPECT_EQ(ExpandEscapes(std::string{'^', static_cast<char>(letter + 0x20)}).view(), control)
        << letter;
  }
}

TEST(ExpandEscapes, AFullTextWithoutEscapesComesBackWhole) {
  std::string text;
  for (int i = 0; i < 255; ++i) text += static_cast<char>('a' + i % 26);
  EXPECT_EQ(ExpandEscapes(text).view(), text);
}

}  // namespace
}  // namespace mivota
