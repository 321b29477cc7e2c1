// The similarity of near matches: the rule on known pairs, and its fast form held equal to it.
#include "tools/memory/similarity.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace mivota::memory {
namespace {

TEST(Similarity, IsTwiceTheCommonSubsequenceInTheBytesOfBoth) {
  struct Case {
    const char* a;
    const char* b;
    double similarity;
  };
  const Case kCases[] = {
      {"", "", 1.0},
      {"abc", "", 0.0},
      {"abc", "abc", 1.0},
      {"abc", "xyz", 0.0},
      {"File not found.", "Files not found.", 30.0 / 31.0},
      {"abcd", "badc", 4.0 / 8.0},  // "ad", "bd", "ac" or "bc"
      {"kitten", "sitting", 8.0 / 13.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_DOUBLE_EQ(Similarity(c.a, c.b), c.similarity);
    EXPECT_DOUBLE_EQ(Similarity(c.b, c.a), c.similarity);
    EXPECT_DOUBLE_EQ(SimilarityTo(c.a).Of(c.b), c.similarity);
    EXPECT_DOUBLE_EQ(SimilarityTo(c.b).Of(c.a), c.similarity);
  }
}

// On random texts of a few letters (so that much is common), across word edges of 64 and more.
TEST(Similarity, TheFastFormEqualsTheRule) {
  std::mt19937 random(7);
  const auto text = [&](std::size_t most) {
    std::string out(std::uniform_int_distribution<std::size_t>(0, most)(random), ' ');
    for (char& c : out) c = static_cast<char>("ab\xFE\x01 "[random() % 5]);
    return out;
  };
  for (int i = 0; i < 3000; ++i) {
    const std::string a = text(i % 3 == 0 ? 300 : 70), b = text(i % 2 == 0 ? 300 : 70);
    ASSERT_DOUBLE_EQ(SimilarityTo(a).Of(b), Similarity(a, b)) << a << " | " << b;
  }
}

}  // namespace
}  // namespace mivota::memory
