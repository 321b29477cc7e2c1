#include "source/reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace mivota {
namespace {

using namespace std::string_literals;

// How a line splits into its tag and its quoted value, and why a line fails the quote check: the
// answers that the checker takes from the reader.
TEST(SplitSourceLine, GivesTheTagTheValueOrWhyTheQuotesFail) {
  struct Case {
    std::string line;
    std::size_t tag_end;
    std::string tag;  // upper-cased, ten bytes at most
    std::size_t rest;
    QuoteFault fault;
    std::string value;  // with no fault
  } cases[] = {
      {"12: \"abc\"", 3, "12:", 4, QuoteFault::kNone, "abc"},
      {"langid: \"eng\" the language", 7, "LANGID:", 8, QuoteFault::kNone, "eng"},
      {"BrackRight: \"]\"", 11, "BRACKRIGHT", 12, QuoteFault::kNone, "]"},
      {"\x84x: \"v\"", 3, "\x8EX:", 4, QuoteFault::kNone, "v"},
      {"1:   \"a\"", 2, "1:", 5, QuoteFault::kNone, "a"},
      {"1: \"\"", 2, "1:", 3, QuoteFault::kNone, ""},
      {"1: \"a\"b\"c", 2, "1:", 3, QuoteFault::kNone, "a\"b"},
      {"1: \"a\" remark", 2, "1:", 3, QuoteFault::kNone, "a"},
      {" \"x\"", 0, "", 1, QuoteFault::kNone, "x"},  // a line that begins with a space
      {"1:\0 \"a\""s, 3, "1:\0"s, 4, QuoteFault::kNone, "a"},
      // Only the space ends the tag: a tab or a quote stays in it.
      {"1:\"a\"", 5, "1:\"A\"", 5, QuoteFault::kNoValue, ""},
      {"1:\t\"a\"", 6, "1:\t\"A\"", 6, QuoteFault::kNoValue, ""},
      {"1:", 2, "1:", 2, QuoteFault::kNoValue, ""},
      {"1:   ", 2, "1:", 5, QuoteFault::kNoValue, ""},
      {"   ", 0, "", 3, QuoteFault::kNoValue, ""},
      {"1: a\"b\"", 2, "1:", 3, QuoteFault::kNoOpeningQuote, ""},
      {" 1: \"a\"", 0, "", 1, QuoteFault::kNoOpeningQuote, ""},
      {"1: \"abc", 2, "1:", 3, QuoteFault::kNoClosingQuote, ""},
      {"1: \"", 2, "1:", 3, QuoteFault::kNoClosingQuote, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.line + "'");
    const SourceLineSplit split = SplitSourceLine(c.line);
    EXPECT_EQ(split.tag_end, c.tag_end);
    EXPECT_EQ(split.tag.view(), c.tag);
    EXPECT_EQ(split.value.rest, c.rest);
    EXPECT_EQ(split.value.fault, c.fault);
    if (c.fault == QuoteFault::kNone) {
      const std::string_view line = c.line;
      EXPECT_EQ(line.substr(split.value.begin, split.value.end - split.value.begin), c.value);
    }
  }
}

}  // namespace
}  // namespace mivota
