/*
 * Checks upper-casing, word splitting, trimming and number reading against tables of literal
 * texts. GetWord and TrimLeadingSpaces change the Str255 they are given, so their tests look at
 * what is left in it; the other functions return their result. Texts are cut to 255 bytes, and
 * several rows sit right at that edge. A text that is not a number reads as 0, just as "0" would.
 */
#include "textutil/textutil.h"

#include <gtest/gtest.h>

#include <string>

namespace mivota {
namespace {

using namespace std::string_literals;

TEST(UpCaseChar, MapsLettersAndTheEightAccentedOnes) {
  for (int c = 0; c < 256; ++c) {
    // A byte maps to itself unless a rule below changes it, so accented small letters outside the
    // switch, such as 0x83, must come back unchanged.
    unsigned char expected = static_cast<unsigned char>(c);
    if (c >= 'a' && c <= 'z') expected = static_cast<unsigned char>(c - 0x20);
    switch (c) {
      case 0x81:
        expected = 0x9A;
        break;
      case 0x82:
        expected = 0x90;
        break;
      case 0x84:
        expected = 0x8E;
        break;
      case 0x86:
        expected = 0x8F;
        break;
      case 0x87:
        expected = 0x80;
        break;
      case 0x91:
        expected = 0x92;
        break;
      case 0x94:
        expected = 0x99;
        break;
      case 0xA4:
        expected = 0xA5;
        break;
    }
    EXPECT_EQ(UpCaseChar(static_cast<unsigned char>(c)), expected) << "byte " << c;
  }
}

TEST(UpStr, UpperCasesEveryByteOfAFullText) {
  EXPECT_EQ(UpStr("").view(), "");
  const std::string full(255, 'a');
  EXPECT_EQ(UpStr(full).view(), std::string(255, 'A'));
  // Of these 256 bytes the last is cut off.
  EXPECT_EQ(UpStr(full + "b").size(), 255u);
  EXPECT_EQ(UpStr("\x84x\x83").view(), "\x8EX\x83");
}

TEST(GetWord, SplitsAtTheFirstDelimiter) {
  // One delimiter is removed with the word, so a second space stays at the front of the rest. The
  // text's letters are upper-cased for the comparison but the delimiters are not: "X" matches both
  // "x" and "X", while "x" matches neither.
  struct Case {
    std::string text, delimiters, word, rest;
  } cases[] = {
      {"abc def", " ", "abc", "def"},
      {"abc  def", " ", "abc", " def"},
      {" abc", " ", "", "abc"},
      {"abc", " ", "abc", ""},
      {std::string(255, 'q'), " ", std::string(255, 'q'), ""},
      {"aXb", "X", "a", "b"},
      {"axb", "X", "a", "b"},
      {"axb", "x", "axb", ""},
      {"a\tb c", " ", "a\tb", "c"},
  };
  for (const Case& c : cases) {
    Str255 text(c.text);
    EXPECT_EQ(GetWord(text, c.delimiters).view(), c.word) << c.text;
    EXPECT_EQ(text.view(), c.rest) << c.text;
  }
}

TEST(Trim, RemovesSpacesOrWhitespaceBytes) {
  Str255 text("  a ");
  TrimLeadingSpaces(text);
  EXPECT_EQ(text.view(), "a ");
  text.Assign("\ta");
  TrimLeadingSpaces(text);
  EXPECT_EQ(text.view(), "\ta");
  text.Assign("   ");
  TrimLeadingSpaces(text);
  EXPECT_EQ(text.view(), "");

  // The s suffix keeps NUL bytes in the literal; a plain one would end at the first. Trim takes
  // NUL, tab, space and 0xFF off the ends, where TrimLeadingSpaces takes spaces alone.
  EXPECT_EQ(Trim("\0 a \xFF"s), "a");
  EXPECT_EQ(TrimLeft("\t a\t"), "a\t");
  EXPECT_EQ(TrimRight("\t a\t\0"s), "\t a");
  EXPECT_EQ(Trim(" \t\xFF\0"s), "");
}

TEST(GetWord, ComparesAsciiCapitalsWithTheFirstFortyDelimiters) {
  const std::string forty = std::string(39, '#') + ",";
  // The first delimiter met in the text decides, not the first in the list: "a b;c" splits at the
  // space although ";" is listed before it.
  struct Case {
    std::string text, delimiters, word, rest;
  } cases[] = {
      {"", " ", "", ""},
      {" ", " ", "", ""},
      {"a b;c", ";  ", "a", "b;c"},
      {"a;b c", " ;", "a", "b c"},
      {"a,b", forty, "a", "b"},          // the 40th delimiter still counts
      {"a.b", forty + ".", "a.b", ""},   // the 41st does not
      {"\x84\x8E", "\x8E", "\x84", ""},  // accented letters are not upper-cased here
      {"z\x84", "\x8E", "z\x84", ""},
      {"a\0b"s, "\0"s, "a", "b"},
  };
  for (const Case& c : cases) {
    Str255 text(c.text);
    EXPECT_EQ(GetWord(text, c.delimiters).view(), c.word) << c.text;
    EXPECT_EQ(text.view(), c.rest) << c.text;
  }
}

TEST(Trim, OnlyTheSpaceIsALeadingSpaceAndTextsAreCutFirst) {
  Str255 text("\0 a"s);
  TrimLeadingSpaces(text);
  EXPECT_EQ(text.view(), "\0 a"s);
  text.Assign("\xFF a");
  TrimLeadingSpaces(text);
  EXPECT_EQ(text.view(), "\xFF a");
  text.Assign(std::string(255, ' '));
  TrimLeadingSpaces(text);
  EXPECT_EQ(text.view(), "");

  // Bytes beyond the 255th are gone before trimming: what is left of the text is whitespace.
  EXPECT_EQ(TrimRight(std::string(255, ' ') + "a"), "");
  // 254 spaces and the "a" fill the 255 bytes, so the "b" is cut and the "a" remains.
  EXPECT_EQ(TrimLeft(std::string(254, ' ') + "ab"), "a");
  EXPECT_EQ(StrToInt(std::string(255, ' ') + "5"), 0);
}

TEST(StrToWord, FollowsTheNumberSyntaxAndKeepsSixteenBits) {
  // The value is reduced to its low 16 bits: 66036 - 65536 is 500, and -1 becomes 65535. Leading
  // spaces are accepted, but a space after the digits or a leading tab makes the result 0. The
  // last two rows differ by one leading zero: the 1 counts as the 15th character and no longer as
  // the 16th.
  struct Case {
    std::string text;
    std::uint16_t value;
  } cases[] = {
      {"123", 123},
      {"  123", 123},
      {"123 ", 0},
      {"+7", 7},
      {"$1F", 31},
      {"$1f", 31},
      {"65537", 1},
      {"66036", 500},
      {"-1", 65535},
      {"12a", 0},
      {"", 0},
      {"\t5", 0},
      {"2147483648", 0},
      {"0000000000000001", 0},
      {"000000000000001", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToWord(c.text), c.value) << "'" << c.text << "'";
}

TEST(StrToInt, TrimsThenReadsThirtyTwoBits) {
  // The sign comes before "$", so "-$1" is a number and "$-5" is not. Hex digits may fill all 32
  // bits, which makes $FFFFFFFF -1, but decimals stop at 2147483647 on either side of zero:
  // "-2147483648" gives 0, while $80000000 gives that very value. Negating it in 32 bits yields
  // the same value again. Blanks are trimmed at the ends, not inside, so "$ 41" gives 0.
  struct Case {
    std::string text;
    std::int32_t value;
  } cases[] = {
      {"$41", 65},
      {"$4", 4},
      {"$", 0},
      {"$4G", 0},
      {" $41 ", 65},
      {"$ 41", 0},
      {"\t12\0"s, 12},
      {"-$1", -1},
      {"$FFFFFFFF", -1},
      {"$100000000", 0},
      {"2147483647", 2147483647},
      {"-2147483647", -2147483647},
      {"-2147483648", 0},
      {"99999999999", 0},
      {"$80000000", INT32_MIN},
      {"-$80000000", INT32_MIN},
      {"$0000000001", 1},
      {"+-5", 0},
      {"$-5", 0},
      {"1 2", 0},
      {"+", 0},
      {"-$", 0},
      {"   ", 0},
      {"007", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << "'" << c.text << "'";
}

}  // namespace
}  // namespace mivota
