/*
 * Checks which bytes make a pattern and how a pattern matches a name. The tables hold plain inputs
 * and answers, and the match must cover the whole name.
 */
#include "platform/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace mivota {
namespace {

TEST(Wildcard, OnlyStarAndQuestionMarkAreWildcards) {
  for (const char* pattern : {"*", "?", "a*b", "a?", "*.*"}) {
    EXPECT_TRUE(HasWildcards(pattern)) << pattern;
  }
  // Brackets, braces, backslash and plus are ordinary bytes, so "[a]" matches a file of that very
  // name and not "a".
  for (const char* pattern : {"", "a.txt", "[a]", "a\\b", "{a,b}", "a+", "c:x"}) {
    EXPECT_FALSE(HasWildcards(pattern)) << pattern;
  }
}

TEST(Wildcard, MatchesBytesCaseSensitively) {
  struct Case {
    std::string name, pattern;
    bool matches;
  } cases[] = {
      {"a", "a", true},
      {"a", "A", false},
      {"ab", "a", false},
      {"a", "ab", false},
      {"", "*", true},
      {"abc", "*", true},
      {"abc", "a*", true},
      {"abc", "*c", true},
      {"abc", "*b*", true},
      {"abc", "*d*", false},
      {"abc", "a*c", true},
      {"ac", "a*c", true},
      {"abcbc", "a*bc", true},
      {"abcbd", "a*bc", false},
      {"aXbXc", "a*b*c", true},
      {"abc", "???", true},
      {"ab", "???", false},
      {"abcd", "???", false},
      {"a", "?*", true},
      {"", "?*", false},
      {"\xC3\xA9", "?", false},
      {"\xC3\xA9", "??", true},
      {".hidden", "*", true},
      {".hidden", "?hidden", true},
      {"a.b.c", "*.c", true},
      {"a.b.c", "*.b", false},
      {"[a]", "[a]", true},
      {"a", "[a]", false},
      {"[a]x", "[a]*", true},
      {"a\\b", "a\\*", true},
      {"a\\b", "a?b", true},
      {"a*b", "a*b", true},
      {"a?b", "a\\?b", false},
      {"\xFF\x01", "\xFF?", true},
      {std::string(40, 'a'), std::string(12, '*') + "a*a*a*a*a*b", false},
      {std::string(40, 'a') + "b", "*a*a*a*a*a*a*a*a*b", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches)
        << "name '" << c.name << "', pattern '" << c.pattern << "'";
  }
}

}  // namespace
}  // namespace mivota
