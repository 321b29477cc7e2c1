// The bundled examples compile, as the README's first command does it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace mivota::test {
namespace {

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(Examples, EverySourceCompilesIntoItsOwnLanguageFile) {
  const std::string examples = MIVOTA_EXAMPLES_DIR;
  TempDir dir;
  std::vector<std::string> sources;
  for (const std::string& name : ListDir(examples)) {
    if (!EndsWith(name, ".TXT")) continue;
    const auto bytes = ReadFile(examples + "/" + name);
    ASSERT_TRUE(bytes.has_value()) << name;
    // Every line ends in CR LF, the last one included.
    std::size_t lone_line_feeds = 0;
    for (std::size_t i = 0; i < bytes->size(); ++i) {
      lone_line_feeds += (*bytes)[i] == '\n' && (i == 0 || (*bytes)[i - 1] != '\r');
    }
    EXPECT_EQ(lone_line_feeds, 0u) << name;
    EXPECT_TRUE(EndsWith(*bytes, "\r\n")) << name;
    WriteFile(dir / name, *bytes);
    sources.push_back(name);
  }
  ASSERT_GE(sources.size(), 2u);

  const RunResult run = RunMivotac(dir.path(), {"*.TXT"});
  EXPECT_EQ(run.status, 0);
  // Each source gives a "Reading file " and a "Writing file " line, in name order.
  std::string console = run.out;
  ASSERT_TRUE(console.starts_with(Banner())) << run.out;
  console.erase(0, Banner().size());
  std::vector<std::string> outputs;
  for (const std::string& source : sources) {
    const std::string reading = Marked("Reading file " + source);
    ASSERT_TRUE(console.starts_with(reading)) << run.out;
    console.erase(0, reading.size());
    const std::string_view writing = "\xFE Writing file ";
    const std::size_t end = console.find("\r\n");
    ASSERT_TRUE(console.starts_with(writing) && end != std::string::npos) << run.out;
    outputs.push_back(console.substr(writing.size(), end - writing.size()));
    console.erase(0, end + 2);
  }
  EXPECT_EQ(console, "");

  for (const std::string& output : outputs) {
    const auto file = ReadFile(dir / output);
    ASSERT_TRUE(file.has_value()) << output;
    // More than the 78-byte header: the strings are there.
    EXPECT_GT(file->size(), 78u) << output;
    EXPECT_TRUE(file->starts_with("Quorbantech language file v1.10\x1A")) << output;
  }
  std::vector<std::string> distinct = outputs;
  std::sort(distinct.begin(), distinct.end());
  EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << "one file per source";
}

}  // namespace
}  // namespace mivota::test
