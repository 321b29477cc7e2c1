// The unified diff that shows what an update would change: checked against GNU diff's own output,
// applied with GNU patch, and held to the fewest changed lines.
#include "tools/workflow/unified_diff.h"

#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/case_file.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

using workflow::UnifiedDiff;

bool Installed(const char* program) { return access(program, X_OK) == 0; }

// Runs a program in `dir`.
RunResult RunIn(const TempDir& dir, std::vector<std::string> argv) {
  RunOptions options;
  options.argv = std::move(argv);
  options.cwd = dir.path();
  return Run(options);
}

std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

// What GNU diff writes for the same two texts.
std::string GnuDiff(const std::string& old_text, const std::string& new_text) {
  TempDir dir;
  WriteFile(dir / "old", old_text);
  WriteFile(dir / "new", new_text);
  const RunResult run =
      RunIn(dir, {"/usr/bin/diff", "-u", "--label", "OLD", "--label", "NEW", "old", "new"});
  EXPECT_EQ(run.status, old_text == new_text ? 0 : 1) << run.err;
  return run.out;
}

TEST(UnifiedDiff, WritesWhatGnuDiffWrites) {
  if (!Installed("/usr/bin/diff")) GTEST_SKIP() << "GNU diff is not installed";
  const std::string ten = Lines({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
  const std::pair<std::string, std::string> cases[] = {
      {ten, ten},
      {"", Lines({"a", "b"})},
      {Lines({"a", "b"}), ""},
      {ten, Lines({"1", "2", "3", "4", "5", "five", "6", "7", "8", "9", "10"})},
      {ten, Lines({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"})},
      {ten, Lines({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"})},
      {ten, Lines({"1", "2", "3", "4", "5", "6", "7", "8", "9"})},
      {ten, Lines({"1", "two", "3", "4", "5", "6", "7", "8", "nine", "10"})},  // one hunk
      {ten + ten, Lines({"1", "two", "3", "4", "5", "6", "7", "8", "9", "ten"}) + ten},
      {ten + ten, Lines({"one", "2"}) + ten.substr(5) + ten.substr(0, 20) + "ten\r\n"},
      {"a\r\nb", "a\r\nc"},  // no line end at the end
      {"a\r\nb", "a\r\nb\r\n"},
      {"a\r\nb\r\n", "a\r\nb"},
      {"x\ry\r\n", "x\ry\r\nz\r\n"},  // a lone CR stays in its line
      {Lines({";= 1: \"A\"", "1: \"a\""}), Lines({";= 1: \"B\"", ";! 1: \"A\"", "1: \"a\""})},
  };
  for (const auto& [old_text, new_text] : cases) {
    SCOPED_TRACE(EscapeText(old_text) + "against\n" + EscapeText(new_text));
    EXPECT_EQ(UnifiedDiff(old_text, new_text, "OLD", "NEW"), GnuDiff(old_text, new_text));
  }
}

// The length of the longest common subsequence of the lines of two texts.
std::size_t CommonLines(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::vector<std::size_t>> common(a.size() + 1,
                                               std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      common[i][j] =
          a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  return common[0][0];
}

// Random texts of few distinct lines, so that many lines match in many ways: patch turns the old
// text into the new with the diff, which removes and adds no line more than it must.
TEST(UnifiedDiff, PatchMakesTheNewTextOfTheFewestChanges) {
  if (!Installed("/usr/bin/patch")) GTEST_SKIP() << "GNU patch is not installed";
  std::mt19937 random(5);
  auto text = [&](std::vector<std::string>& lines) {
    lines.clear();
    const unsigned size = random() % 40;
    std::string bytes;
    for (unsigned i = 0; i < size; ++i) {
      lines.push_back(std::string(1, static_cast<char>('a' + random() % 4)) + "\r\n");
      bytes += lines.back();
    }
    return bytes;
  };
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> a, b;
    const std::string old_text = text(a), new_text = text(b);
    const std::string diff = UnifiedDiff(old_text, new_text, "old", "new");
    std::size_t removed = 0, added = 0;
    for (std::size_t at = 0; at < diff.size();) {
      const std::size_t end = diff.find('\n', at);
      const std::string_view line(diff.data() + at, end - at);
      if (line.starts_with("-") && !line.starts_with("--- ")) ++removed;
      if (line.starts_with("+") && !line.starts_with("+++ ")) ++added;
      at = end + 1;
    }
    const std::size_t common = CommonLines(a, b);
    EXPECT_EQ(removed, a.size() - common);
    EXPECT_EQ(added, b.size() - common);

    TempDir dir;
    WriteFile(dir / "old", old_text);
    WriteFile(dir / "diff", diff);
    const RunResult run =
        RunIn(dir, {"/usr/bin/patch", "--quiet", "--output=patched", "old", "diff"});
    if (old_text == new_text) continue;
    ASSERT_EQ(run.status, 0) << run.out << run.err << diff;
    EXPECT_BYTES(ReadFile(dir / "patched").value_or(""), new_text);
  }
}

TEST(UnifiedDiff, FindsFewChangesInALargeText) {
  // 60,000 lines with three changes: the search keeps linear space.
  std::string old_text, new_text;
  for (int i = 0; i < 60000; ++i) {
    const std::string line = std::to_string(i) + ": \"text\"\r\n";
    old_text += line;
    if (i != 10 && i != 30000) new_text += line;
    if (i == 59000) new_text += ";? 1: \"new\"\r\n";
  }
  const std::string diff = UnifiedDiff(old_text, new_text, "a", "b");
  EXPECT_EQ(std::count(diff.begin(), diff.end(), '@'), 12);  // three hunks
}

}  // namespace
}  // namespace mivota::test
