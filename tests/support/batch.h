// Test support: batches of generated sources, each with its own program name, and the language
// file each must give, written out byte by byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mivota::test {

// The shape of every source of a batch: `strings` text lines 1, 2, ... of `text_length` bytes.
struct BatchShape {
  int strings = 1;
  int text_length = 3;
};

// Source number `i` of a batch: "S%05d.TXT", with PROGNAME "s%05d" and LANGID "eng".
std::string BatchSourceName(int i);
// Its language file: "S%05d.ENG".
std::string BatchOutputName(int i);
std::string BatchSource(int i, const BatchShape& shape);
// The complete language file of source `i`.
std::string BatchLanguageFile(int i, const BatchShape& shape);

// Writes sources 0 to `count` - 1 into `dir`.
void WriteBatch(const std::string& dir, int count, const BatchShape& shape);

// Whether `name` is the name of a batch source or of its language file.
bool IsBatchSourceName(std::string_view name);
bool IsBatchOutputName(std::string_view name);

// What is wrong in `dir` after runs over a batch: every name that is neither a batch source nor a
// batch output (a temporary file left behind, say), and every output whose bytes are not its
// complete language file. Empty when nothing is.
std::vector<std::string> StrayOrIncompleteFiles(const std::string& dir, const BatchShape& shape);

}  // namespace mivota::test
