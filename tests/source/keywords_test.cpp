/*
 * Checks the two steps that turn a keyword line into header bytes: LookupKeyword maps a tag to a
 * Keyword, and AssignKeyword stores a value in that keyword's field of a LanguageHeader. The
 * stored fields are read back through HeaderImage, so the tests pin down byte offsets, length
 * bytes and padding as well as the values. Each assignment case starts from a fresh header; the
 * last test instead assigns twice to one header to show what the first value leaves behind.
 */
#include "source/keywords.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mivota {
namespace {

using namespace std::string_literals;

TEST(LookupKeyword, MatchesTheFirstTenBytesExactly) {
  struct Case {
    // A std::string rather than a C string, so that a zero byte counts: "LANGID:\0"s has eight
    // bytes and must not match the seven of "LANGID:".
    std::string tag;
    std::optional<Keyword> keyword;  // nothing: no keyword
  } cases[] = {
      {"LANGID:", Keyword::kLangId},
      {"PROGNAME:", Keyword::kProgName},
      {"BRACKRIGHT", Keyword::kBrackRight},
      {"BRACKLEFT:", Keyword::kBrackLeft},
      {"YESDEF:", Keyword::kYesDef},
      {"NODEF:", Keyword::kNoDef},
      {"STOPDEF:", Keyword::kStopDef},
      {"YESNORM:", Keyword::kYesNorm},
      {"NONORM:", Keyword::kNoNorm},
      {"STOPNORM:", Keyword::kStopNorm},
      {"ENTER:", Keyword::kEnter},
      // Only ten bytes count, so the two ten-byte entries match whatever follows them.
      {"BRACKRIGHT:", Keyword::kBrackRight},
      {"BRACKRIGHTS", Keyword::kBrackRight},
      {"BRACKLEFT:X", Keyword::kBrackLeft},
      {"BRACKLEFT::", Keyword::kBrackLeft},
      // The shorter entries match only their exact text.
      {"BRACKLEFT", std::nullopt},
      {"BRACKRIGH", std::nullopt},
      {"LANGID", std::nullopt},
      {"LANGID:X", std::nullopt},
      {"LANGID::", std::nullopt},
      {"ENTER: ", std::nullopt},
      {" ENTER:", std::nullopt},
      {"PROGNAME:X", std::nullopt},
      {"YESDEF", std::nullopt},
      // The comparison is by byte: the scanner upper-cases the tag before.
      {"langid:", std::nullopt},
      {"Enter:", std::nullopt},
      {"", std::nullopt},
      {"1:", std::nullopt},
      {"LANGID:\0"s, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LookupKeyword(c.tag), c.keyword) << "tag \"" << c.tag << '"';
  }
}

// The header bytes of `header` from `offset` on, `size` of them.
std::string HeaderSlice(const LanguageHeader& header, std::size_t offset, std::size_t size) {
  const auto image = HeaderImage(header);
  // The slice is copied by size and keeps zero bytes. offset + size must stay within the image, as
  // nothing here checks it.
  return std::string(reinterpret_cast<const char*>(image.data()) + offset, size);
}

TEST(AssignKeyword, StoresEachValueInItsField) {
  struct Case {
    Keyword keyword;
    std::string value;
    std::size_t offset;    // of the field in the header
    // It must span the whole field, padding included, because the checks below take everything
    // after it as untouched. Text fields start with a length byte, written in octal: "\10" is 8
    // and "\12" is 10. So "myprog.exe" is cut to eight bytes and stored in upper case as
    // "\10MYPROG.E", while Enter texts keep their case. One-byte fields take the first byte as it
    // stands, so "^G" gives "^", and an empty value gives a quote.
    std::string expected;  // the field's bytes afterwards, from a reset header
  } cases[] = {
      {Keyword::kLangId, "eng", 43, "\3ENG"},
      {Keyword::kLangId, "english", 43, "\3ENG"},
      {Keyword::kLangId, "", 43, "\0\0\0\0"s},
      {Keyword::kLangId, "\x84\x94\x81", 43, "\x03\x8E\x99\x9A"},
      {Keyword::kLangId, "a/\0"s, 43, "\3A/\0"s},
      {Keyword::kProgName, "myprog.exe", 34, "\10MYPROG.E"},
      {Keyword::kProgName, "edit", 34, "\4EDIT\0\0\0\0"s},
      {Keyword::kProgName, "%100^g#4", 34, "\10%100^G#4"},
      {Keyword::kProgName, "\xA4\x87\x86\x91\x82", 34, "\x05\xA5\x80\x8F\x92\x90\0\0\0"s},
      {Keyword::kBrackRight, "]", 53, "]"},
      {Keyword::kBrackLeft, "[", 54, "["},
      {Keyword::kYesDef, "yes", 47, "y"},
      {Keyword::kNoDef, "", 48, "\""},
      {Keyword::kStopDef, "^G", 49, "^"},
      {Keyword::kYesNorm, "#41", 50, "#"},
      {Keyword::kNoNorm, "%y", 51, "%"},
      {Keyword::kStopNorm, "\x84", 52, "\x84"},
      {Keyword::kEnter, "Return", 55, "\6Return\0\0\0\0"s},
      {Keyword::kEnter, "Press Enter now", 55, "\12Press Ente"},
      {Keyword::kEnter, "^M#0D%x", 55, "\7^M#0D%x\0\0\0"s},
      {Keyword::kEnter, "", 55, std::string(11, '\0')},
  };
  for (const Case& c : cases) {
    LanguageHeader header;
    AssignKeyword(header, c.keyword, c.value);
    EXPECT_EQ(HeaderSlice(header, c.offset, c.expected.size()), c.expected)
        << "keyword " << InfoOf(c.keyword).tag << " value \"" << c.value << '"';
    // Nothing else in the header changes.
    const LanguageHeader reset;
    EXPECT_EQ(HeaderSlice(header, 0, c.offset), HeaderSlice(reset, 0, c.offset));
    // For a language id this is 43 + 4 = 47, where the YESDEF byte begins; a write one byte too
    // long would show there.
    const std::size_t end = c.offset + c.expected.size();
    EXPECT_EQ(HeaderSlice(header, end, kHeaderSize - end),
              HeaderSlice(reset, end, kHeaderSize - end))
        << "keyword " << InfoOf(c.keyword).tag;
  }
}

TEST(AssignKeyword, AShorterValueLeavesTheEarlierOneInTheRoom) {
  LanguageHeader header;
  AssignKeyword(header, Keyword::kProgName, "longname");
  AssignKeyword(header, Keyword::kProgName, "ab");
  AssignKeyword(header, Keyword::kLangId, "deu");
  AssignKeyword(header, Keyword::kLangId, "d");
  AssignKeyword(header, Keyword::kEnter, "Press Enter");
  AssignKeyword(header, Keyword::kEnter, "");
  AssignKeyword(header, Keyword::kYesDef, "a");
  AssignKeyword(header, Keyword::kYesDef, "b");
  // Offsets 34 to 46 cover two neighbouring fields, nine bytes of program name and four of
  // language id. The length drops to 2, but "NGNAME" from "LONGNAME" stays behind the new "AB".
  EXPECT_EQ(HeaderSlice(header, 34, 13),
            "\2ABNGNAME"
            "\1DEU");
  EXPECT_EQ(HeaderSlice(header, 47, 1), "b");
  // An empty text only sets the length byte to 0; the ten bytes of "Press Ente" remain.
  EXPECT_EQ(HeaderSlice(header, 55, 11), "\0Press Ente"s);
}

}  // namespace
}  // namespace mivota
