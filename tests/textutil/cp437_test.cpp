// Code page 437 and Unicode: the table both ways for every byte, and the UTF-8 decoder.
#include "textutil/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Decodes a whole text by letting DecodeUtf8 move `pos` from one character to the next. A failed
// decode leaves `pos` where it was, so the loop must end there or it would never finish.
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
  // Guards the indexing below, which needs one character for each byte from 0x80 to 0xFF. The text
  // returned for invalid UTF-8 has 15 characters and fails here too.
  ASSERT_EQ(high.size(), 128u);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    // Bytes below 0x80 stand for the code point of the same number, control characters included.
    // The others index the table: 0xE1 takes entry 0x61, the second of the 0xE0 row, which is
    // U+00DF.
    const char32_t expected = b < 0x80 ? static_cast<char32_t>(b) : high[b - 0x80];
    EXPECT_EQ(Cp437ToUnicode(byte), expected) << "byte " << b;
    EXPECT_EQ(UnicodeToCp437(expected), byte) << "byte " << b;
  }
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoByte) {
  // U+263A and U+2302 are the pictures PC screens show for 0x01 and 0x7F; those bytes map to
  // control characters here, so the pictures have no byte.
  for (const char32_t cp : {U'\u00C0', U'\u20AC', U'\u263A', U'\u2302', U'\uFEFF', U'\U0001F600'}) {
    EXPECT_EQ(UnicodeToCp437(cp), std::nullopt) << static_cast<unsigned>(cp);
  }
}

// `used` is where `pos` must stand afterwards: past the sequence when it decodes, unmoved at 0
// when it does not. For C3 A4 the payload bits 00011 and 100100 join to 0xE4, with two bytes used.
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
  // Both sides of each change in encoded length: 0x7F and 0x80 (one to two bytes), 0x7FF and 0x800
  // (two to three), 0xFFFF and 0x10000 (three to four), with the two ends of Unicode.
  for (const char32_t cp :
       {U'\0', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    std::string utf8;
    AppendUtf8(utf8, cp);
    std::size_t pos = 0;
    EXPECT_EQ(DecodeUtf8(utf8, pos), cp) << static_cast<unsigned>(cp);
    EXPECT_EQ(pos, utf8.size());
  }
}

// The conversion of a whole text, and its problems as "line:column text @at" lines.
struct Converted {
  std::string out;
  std::string problems;
  // Lets one EXPECT_EQ compare the text and its problems together.
  bool operator==(const Converted&) const = default;
};

// `at` is the place in the converted output, not in the input, where the character would have
// stood.
std::string Listed(const std::vector<Utf8ToCp437::Problem>& problems) {
  std::string out;
  for (const auto& p : problems) {
    out += std::to_string(p.line) + ":" + std::to_string(p.column) + " " + p.text + " @" +
           std::to_string(p.at) + "\n";
  }
  return out;
}

TEST(Utf8ToCp437, ConvertsLineEndsCharactersAndReportsWhatHasNoByte) {
  struct Case {
    std::string in;
    Converted expected;
  };
  // In the fifth row "ok" and its line end make 4 output bytes and 0x84 the fifth, so the euro
  // sign and 0xFF, which write nothing, are both at 5. They still count as columns 2 and 3, "z" is
  // column 4, and the cut-off 0xC3 is column 5 at output byte 6.
  const Case cases[] = {
      {"a\nb\r\nc\rd\n\ne", {"a\r\nb\r\nc\r\nd\r\n\r\ne", ""}},
      {"\xEF\xBB\xBFx\n", {"x\r\n", ""}},  // the byte order mark is dropped, at the start only
      {"x\xEF\xBB\xBF", {"x", "1:2 '\xEF\xBB\xBF' (U+FEFF) has no code page 437 byte @1\n"}},
      {"\xC3\xA4\xE2\x96\xA0\xC2\xA0\x1A\t", {"\x84\xFE\xFF\x1A\t", ""}},
      {"ok\n\xC3\xA4\xE2\x82\xAC\xFFz\xC3",
       {"ok\r\n\x84z",
        "2:2 '\xE2\x82\xAC' (U+20AC) has no code page 437 byte @5\n"
        "2:3 invalid UTF-8: the byte 0xFF @5\n"
        "2:5 invalid UTF-8: the byte 0xC3 @6\n"}},
      {"\xF0\x9F\x98\x80\r",
       {"\r\n", "1:1 '\xF0\x9F\x98\x80' (U+1F600) has no code page 437 byte @0\n"}},
      {"", {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    Converted whole;
    whole.problems = Listed(Utf8ToCp437().Convert(c.in, true, whole.out));
    EXPECT_EQ(whole, c.expected) << whole.out << "\n" << whole.problems;
    // In two pieces cut anywhere, and byte by byte, the result is the same.
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
      Utf8ToCp437 converter;
      Converted pieces;
      // `false` says more input follows. A cut may fall inside a character or between CR and LF,
      // so the converter has to carry that state into the next call, or the CR LF would become two
      // line ends.
      auto problems = converter.Convert(std::string_view(c.in).substr(0, cut), false, pieces.out);
      auto rest = converter.Convert(std::string_view(c.in).substr(cut), true, pieces.out);
      // Each call returns the problems it found itself, so joining them in call order gives the
      // order of the text.
      problems.insert(problems.end(), rest.begin(), rest.end());
      pieces.problems = Listed(problems);
      EXPECT_EQ(pieces, c.expected) << "cut at " << cut;
    }
    Utf8ToCp437 converter;
    Converted bytes;
    std::vector<Utf8ToCp437::Problem> problems;
    for (const char c_byte : c.in) {
      for (auto& p : converter.Convert({&c_byte, 1}, false, bytes.out)) problems.push_back(p);
    }
    // The empty last call settles what was still open: a final 0xC3 could begin a character until
    // the end is known, and is reported as invalid now.
    for (auto& p : converter.Convert({}, true, bytes.out)) problems.push_back(p);
    bytes.problems = Listed(problems);
    EXPECT_EQ(bytes, c.expected) << "byte by byte";
  }
}

// The problems kept are the first of the whole text; the others are only counted.
TEST(Utf8ToCp437, KeepsTheFirstProblemsAndCountsTheRest) {
  // Room for two problems. The first call uses it up, so the second returns none, though its euro
  // sign and 0xFF bring the count to 4.
  Utf8ToCp437 converter(2);
  std::string out;
  // The literal is split because "a" is a hex digit and would otherwise be read as part of the
  // \xFF escape.
  EXPECT_EQ(Listed(converter.Convert("\xFF"
                                     "a\xFF",
                                     false, out)),
            "1:1 invalid UTF-8: the byte 0xFF @0\n1:3 invalid UTF-8: the byte 0xFF @1\n");
  EXPECT_EQ(Listed(converter.Convert("\xE2\x82\xAC\xFF\nb", true, out)), "");
  EXPECT_EQ(converter.problem_count(), 4u);
  EXPECT_EQ(out, "a\r\nb");
}

TEST(Cp437ToUtf8, ConvertsLineEndsAndEveryByteInPiecesOfAnySize) {
  struct Case {
    std::string in, out;
  };
  // CR LF, a lone CR and a lone LF each become one LF, so "\r\r\n\n" is three line ends: CR, CR
  // LF, LF.
  const Case cases[] = {
      {"a\r\nb\rc\nd\r", "a\nb\nc\nd\n"},
      {"\r\r\n\n", "\n\n\n"},
      {"\x84\xFE\x1A\t\x7F", "\xC3\xA4\xE2\x96\xA0\x1A\t\x7F"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    std::string whole;
    Cp437ToUtf8().Convert(c.in, true, whole);
    EXPECT_EQ(whole, c.out);
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
      Cp437ToUtf8 converter;
      std::string pieces;
      converter.Convert(std::string_view(c.in).substr(0, cut), false, pieces);
      converter.Convert(std::string_view(c.in).substr(cut), false, pieces);
      // The end comes in a call of its own, after a final CR that might have been followed by an
      // LF; it must neither lose that line end nor add a second one.
      converter.Convert({}, true, pieces);
      EXPECT_EQ(pieces, c.out) << "cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace mivota
