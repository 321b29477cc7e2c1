// String lines end to end, for a source made by a program: every number from 500 down to 1 in the
// index. The tables of tags, placeholders, escapes and merged lines are golden cases
// (tests/cases/compiler).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace mivota::test {
namespace {

using namespace std::string_literals;

// One entry of the expected language file: its Id and its text.
struct Entry {
  std::uint16_t id;
  std::string text;
};

std::string Word(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// The language file of a source whose only keyword lines are PROGNAME: "t" and LANGID: "x".
std::string ExpectedFile(std::uint16_t count, const std::vector<Entry>& entries) {
  std::string file = "Quorbantech language file v1.10\x1A"s;  // Signature
  file += "\x10\x01"s;                                        // Version
  file += "\x01T\0\0\0\0\0\0\0"s;                             // ProgName
  file += "\x01X\0\0"s;                                       // LangId
  file += std::string(8, '\0');                               // the one-byte settings
  file += std::string(11, '\0');                              // Enter
  file += std::string(10, '\0');                              // Reserved
  file += Word(count);
  std::string texts;
  for (const Entry& entry : entries) {
    file += Word(entry.id) + Word(static_cast<std::uint16_t>(texts.size()));
    file += static_cast<char>(entry.text.size());
    texts += entry.text;
  }
  return file + texts;
}

// Joins lines into a source with CR LF line ends.
std::string Source(const std::vector<std::string>& lines) {
  std::string source;
  for (const std::string& line : lines) source += line + "\r\n";
  return source;
}

struct Compiled {
  RunResult run;
  std::optional<std::string> file;  // T.X, when it was written
};

// Compiles `lines`, followed by the keyword lines that name the output T.X, as SRC.TXT. The lines
// keep their own line numbers, from 1.
Compiled Compile(std::vector<std::string> lines) {
  lines.push_back("PROGNAME: \"t\"");
  lines.push_back("LANGID: \"x\"");
  TempDir dir;
  WriteFile(dir / "SRC.TXT", Source(lines));
  Compiled compiled;
  compiled.run = RunMivotac(dir.path(), {"SRC.TXT"});
  compiled.file = ReadFile(dir / "T.X");
  return compiled;
}

TEST(StringLines, AllFiveHundredNumbersStandInTheIndexInOrder) {
  std::vector<std::string> lines;
  std::vector<Entry> entries;
  for (int number = 500; number >= 1; --number) {
    lines.push_back(std::to_string(number) + ": \"s" + std::to_string(number) + "\"");
  }
  for (std::uint16_t number = 1; number <= 500; ++number) {
    entries.push_back({number, "s" + std::to_string(number)});
  }
  const Compiled compiled = Compile(lines);
  EXPECT_EQ(compiled.run.status, 0);
  ASSERT_TRUE(compiled.file.has_value());
  EXPECT_BYTES(*compiled.file, ExpectedFile(500, entries));
}

}  // namespace
}  // namespace mivota::test
