#include "textutil/path.h"

#include <gtest/gtest.h>

#include <string>

namespace mivota {
namespace {

TEST(SplitPath, CutsAfterTheLastSlash) {
  struct Case {
    std::string path, dir, name;
  } cases[] = {
      {"", "", ""},
      {"S.TXT", "", "S.TXT"},
      {"lang/S.TXT", "lang/", "S.TXT"},
      {"/abs/lang/*.TXT", "/abs/lang/", "*.TXT"},
      {"/", "/", ""},
      {"lang/", "lang/", ""},
      {"a//b", "a//", "b"},
      {"./x", "./", "x"},
      {"..", "", ".."},
      // Only "/" separates: backslashes, colons and wildcards are bytes of a name.
      {"C:\\LANG\\S.TXT", "", "C:\\LANG\\S.TXT"},
      {"d:x", "", "d:x"},
      {"s*b/?.TXT", "s*b/", "?.TXT"},
      {std::string("a\0/b", 4), std::string("a\0/", 3), "b"},
  };
  for (const Case& c : cases) {
    const PathSplit split = SplitPath(c.path);
    EXPECT_EQ(split.dir, c.dir) << "path \"" << c.path << '"';
    EXPECT_EQ(split.name, c.name) << "path \"" << c.path << '"';
    // Both view the path itself, back to back.
    EXPECT_EQ(split.dir.data(), c.path.data());
    EXPECT_EQ(split.name.data(), c.path.data() + split.dir.size());
  }
}

// Quoted as diff quotes names: only where a byte would break or mislead a line, and then every
// such byte escaped, so that the quoted text reads back as the name.
TEST(QuotedName, QuotesOnlyANameThatHoldsAControlByteAQuoteOrABackslash) {
  const struct {
    std::string name, written;
  } cases[] = {
      {"S.TXT", "S.TXT"},
      {"", ""},
      {"with space/and 'quote'", "with space/and 'quote'"},
      {"\xC3\xA4\xC2\x9B\xFF", "\xC3\xA4\xC2\x9B\xFF"},  // other bytes stay for a terminal to show
      {"A\n+++ B", "\"A\\n+++ B\""},
      {"\a\b\t\n\v\f\r", "\"\\a\\b\\t\\n\\v\\f\\r\""},
      {"\x1B[31m", "\"\\033[31m\""},
      {std::string("a\0b", 3), "\"a\\000b\""},
      {"\x01\x1F\x7F", "\"\\001\\037\\177\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\DIR", "\"C:\\\\DIR\""},
      {"\xC3\xA4\n", "\"\xC3\xA4\\n\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuotedName(c.name), c.written) << testing::PrintToString(c.name);
  }
}

}  // namespace
}  // namespace mivota
