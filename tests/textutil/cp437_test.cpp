// Code page 437 and Unicode: the table both ways for every byte, and the UTF-8 decoder.
#include "textutil/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace mivota {
namespace {

// The characters of 0x80 to 0xFF, written out as text (0xFF is the no-break space U+00A0).
const std::string kHighCharacters =
    "ÇüéâäàåçêëèïîìÄÅ"        // 0x80
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"        // 0x90
    "áíóúñÑªº¿⌐¬½¼¡«»"        // 0xA0
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"        // 0xB0
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"        // 0xC0
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"        // 0xD0
    "αßΓπΣσµτΦΘΩδ∞φε∩"        // 0xE0
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";  // 0xF0

std::u32string Decoded(std::string_view utf8) {
  std::u32string out;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const auto cp = DecodeUtf8(utf8, pos);
    if (!cp) return U"(invalid UTF-8)";
    out += *cp;
  }
  return out;
}

TEST(Cp437, EveryByteMapsToItsCharacterAndBack) {
  const std::u32string high = Decoded(kHighCharacters);
  ASSERT_EQ(high.size(), 128u);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const char32_t expected = b < 0x80 ? static_cast<char32_t>(b) : high[b - 0x80];
    EXPECT_EQ(Cp437ToUnicode(byte), expected) << "byte " << b;
    EXPECT_EQ(UnicodeToCp437(expected), byte) << "byte " << b;
  }
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoByte) {
  for (const char32_t cp : {U'\u00C0', U'\u20AC', U'\u263A', U'\u2302', U'\uFEFF', U'\U0001F600'}) {
    EXPECT_EQ(UnicodeToCp437(cp), std::nullopt) << static_cast<unsigned>(cp);
  }
}

TEST(Utf8, DecodesWellFormedSequencesOnly) {
  struct Case {
    std::string bytes;
    std::optional<char32_t> expected;
    std::size_t used;
  };
  const Case cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA4", U'\u00E4', 2},
      {"\xE2\x96\xA0", U'\u25A0', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\x84", std::nullopt, 0},              // a continuation byte alone
      {"\xC3", std::nullopt, 0},              // cut short
      {"\xC3\x41", std::nullopt, 0},          // no continuation byte
      {"\xC0\x80", std::nullopt, 0},          // overlong
      {"\xE0\x80\x80", std::nullopt, 0},      // overlong
      {"\xED\xA0\x80", std::nullopt, 0},      // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt, 0},  // above U+10FFFF
      {"\xFF", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    std::size_t pos = 0;
    EXPECT_EQ(DecodeUtf8(c.bytes, pos), c.expected) << testing::PrintToString(c.bytes);
    EXPECT_EQ(pos, c.used) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, EncodingDecodesBack) {
  for (const char32_t cp :
       {U'\0', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    std::string utf8;
    AppendUtf8(utf8, cp);
    std::size_t pos = 0;
    EXPECT_EQ(DecodeUtf8(utf8, pos), cp) << static_cast<unsigned>(cp);
    EXPECT_EQ(pos, utf8.size());
  }
}

}  // namespace
}  // namespace mivota
