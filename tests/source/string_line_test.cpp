/*
 * Checks how a string tag such as "12:" is taken apart into its number, key-line mark, terminator
 * and digits, and which tags are refused. One table pairs each tag with its expected result, and
 * one loop hands the tags to ParseStringTag and compares the fields, with the tag in the failure
 * trace.
 */
#include "source/string_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace mivota {
namespace {

// The tags as the reader hands them over: upper-cased and cut to ten bytes.
TEST(ParseStringTag, NumberKindAndTerminator) {
  struct Case {
    std::string tag;
    std::optional<Message> fault;
    // The number is kept modulo 65536 and the range 1 to 500 is checked after that: 66036 - 65536
    // = 500 passes, 65536 gives 0 and fails.
    std::uint16_t number;
    // Both describe the last byte once trailing spaces are gone: `key_line` means it is a "+",
    // `terminated` that it is no digit.
    bool key_line, terminated;
    std::string digits;
  } cases[] = {
      {"12:", std::nullopt, 12, false, true, "12"},
      {"12+", std::nullopt, 12, true, true, "12"},
      {"12X", std::nullopt, 12, false, true, "12"},
      {"12.", std::nullopt, 12, false, true, "12"},
      {"12", std::nullopt, 1, false, false, "1"},  // the last digit is taken for the terminator
      {"1:", std::nullopt, 1, false, true, "1"},
      {"500:", std::nullopt, 500, false, true, "500"},
      {"007:", std::nullopt, 7, false, true, "007"},
      {"12: ", std::nullopt, 12, false, true, "12"},  // trailing spaces go first
      {"65537:", std::nullopt, 1, false, true, "65537"},
      {"66036:", std::nullopt, 500, false, true, "66036"},
      {"000000001:", std::nullopt, 1, false, true, "000000001"},
      {"5", Message::kIllegalStringTag, 0, false, false, ""},
      {"0:", Message::kIllegalStringTag, 0, false, true, "0"},
      {"501:", Message::kIllegalStringTag, 501, false, true, "501"},
      {"65536:", Message::kIllegalStringTag, 0, false, true, "65536"},
      {"1A:", Message::kIllegalStringTag, 0, false, true, "1A"},
      {"1+:", Message::kIllegalStringTag, 0, false, true, "1+"},
      {"12++", Message::kIllegalStringTag, 0, true, true, "12+"},
      {"000000000", Message::kIllegalStringTag, 0, false, false, "00000000"},
      {"", Message::kUnrecognisedInfo, 0, false, false, ""},
      {"A1:", Message::kUnrecognisedInfo, 0, false, false, ""},
      {"+5:", Message::kUnrecognisedInfo, 0, false, false, ""},
      {"LANGID", Message::kUnrecognisedInfo, 0, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.tag + "'");
    const StringTag parsed = ParseStringTag(c.tag);
    EXPECT_EQ(parsed.fault, c.fault);
    // For a tag that does not begin with a digit only the fault counts; its other columns are
    // fillers.
    if (c.fault == Message::kUnrecognisedInfo) continue;
    EXPECT_EQ(parsed.number, c.number);
    EXPECT_EQ(parsed.key_line, c.key_line);
    EXPECT_EQ(parsed.terminated, c.terminated);
    EXPECT_EQ(parsed.digits, c.digits);
  }
}

}  // namespace
}  // namespace mivota
