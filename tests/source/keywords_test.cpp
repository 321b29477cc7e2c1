#include "source/keywords.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace mivota {
namespace {

using namespace std::string_literals;

TEST(LookupKeyword, MatchesTheFirstTenBytesExactly) {
  struct Case {
    std::string tag;
    int index;
  } cases[] = {
      {"LANGID:", 0},
      {"PROGNAME:", 1},
      {"BRACKRIGHT", 2},
      {"BRACKLEFT:", 3},
      {"YESDEF:", 4},
      {"NODEF:", 5},
      {"STOPDEF:", 6},
      {"YESNORM:", 7},
      {"NONORM:", 8},
      {"STOPNORM:", 9},
      {"ENTER:", 10},
      // Only ten bytes count, so the two ten-byte entries match whatever follows them.
      {"BRACKRIGHT:", 2},
      {"BRACKRIGHTS", 2},
      {"BRACKLEFT:X", 3},
      {"BRACKLEFT::", 3},
      // The shorter entries match only their exact text.
      {"BRACKLEFT", kNoKeyword},
      {"BRACKRIGH", kNoKeyword},
      {"LANGID", kNoKeyword},
      {"LANGID:X", kNoKeyword},
      {"LANGID::", kNoKeyword},
      {"ENTER: ", kNoKeyword},
      {" ENTER:", kNoKeyword},
      {"PROGNAME:X", kNoKeyword},
      {"YESDEF", kNoKeyword},
      // The comparison is by byte: the scanner upper-cases the tag before.
      {"langid:", kNoKeyword},
      {"Enter:", kNoKeyword},
      {"", kNoKeyword},
      {"1:", kNoKeyword},
      {"LANGID:\0"s, kNoKeyword},
  };
  for (const Case& c : cases) EXPECT_EQ(LookupKeyword(c.tag), c.index) << "tag \"" << c.tag << '"';
}

// The header bytes of `header` from `offset` on, `size` of them.
std::string HeaderSlice(const LanguageHeader& header, std::size_t offset, std::size_t size) {
  const auto image = HeaderImage(header);
  return std::string(reinterpret_cast<const char*>(image.data()) + offset, size);
}

TEST(AssignKeyword, StoresEachValueInItsField) {
  struct Case {
    int index;
    std::string value;
    std::size_t offset;    // of the field in the header
    std::string expected;  // the field's bytes afterwards, from a reset header
  } cases[] = {
      {0, "eng", 43, "\3ENG"},
      {0, "english", 43, "\3ENG"},
      {0, "", 43, "\0\0\0\0"s},
      {0, "\x84\x94\x81", 43, "\x03\x8E\x99\x9A"},
      {0, "a/\0"s, 43, "\3A/\0"s},
      {1, "myprog.exe", 34, "\10MYPROG.E"},
      {1, "edit", 34, "\4EDIT\0\0\0\0"s},
      {1, "%100^g#4", 34, "\10%100^G#4"},
      {1, "\xA4\x87\x86\x91\x82", 34, "\x05\xA5\x80\x8F\x92\x90\0\0\0"s},
      {2, "]", 53, "]"},
      {3, "[", 54, "["},
      {4, "yes", 47, "y"},
      {5, "", 48, "\""},
      {6, "^G", 49, "^"},
      {7, "#41", 50, "#"},
      {8, "%y", 51, "%"},
      {9, "\x84", 52, "\x84"},
      {10, "Return", 55, "\6Return\0\0\0\0"s},
      {10, "Press Enter now", 55, "\12Press Ente"},
      {10, "^M#0D%x", 55, "\7^M#0D%x\0\0\0"s},
      {10, "", 55, std::string(11, '\0')},
  };
  for (const Case& c : cases) {
    LanguageHeader header;
    AssignKeyword(header, c.index, c.value);
    EXPECT_EQ(HeaderSlice(header, c.offset, c.expected.size()), c.expected)
        << "keyword " << c.index << " value \"" << c.value << '"';
    // Nothing else in the header changes.
    const LanguageHeader reset;
    EXPECT_EQ(HeaderSlice(header, 0, c.offset), HeaderSlice(reset, 0, c.offset));
    const std::size_t end = c.offset + c.expected.size();
    EXPECT_EQ(HeaderSlice(header, end, kHeaderSize - end),
              HeaderSlice(reset, end, kHeaderSize - end))
        << "keyword " << c.index;
  }
}

TEST(AssignKeyword, AShorterValueLeavesTheEarlierOneInTheRoom) {
  LanguageHeader header;
  AssignKeyword(header, 1, "longname");
  AssignKeyword(header, 1, "ab");
  AssignKeyword(header, 0, "deu");
  AssignKeyword(header, 0, "d");
  AssignKeyword(header, 10, "Press Enter");
  AssignKeyword(header, 10, "");
  AssignKeyword(header, 4, "a");
  AssignKeyword(header, 4, "b");
  EXPECT_EQ(HeaderSlice(header, 34, 13),
            "\2ABNGNAME"
            "\1DEU");
  EXPECT_EQ(HeaderSlice(header, 47, 1), "b");
  EXPECT_EQ(HeaderSlice(header, 55, 11), "\0Press Ente"s);
}

}  // namespace
}  // namespace mivota
