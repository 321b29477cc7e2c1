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

}  // namespace
}  // namespace mivota
