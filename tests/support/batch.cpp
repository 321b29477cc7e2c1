/*
 * Generates numbered source texts together with the exact bytes of the language file each must
 * give, so that a test can check files on disk without a stored sample. WriteBatch fills a
 * directory with sources; after the runs StrayOrIncompleteFiles sorts the names by their pattern
 * and rebuilds the expected bytes from the number in an output's name. Both steps need the same
 * BatchShape, since the file names do not record it.
 */
#include "tests/support/batch.h"

#include <cstdio>

#include "tests/support/run.h"

namespace mivota::test {
namespace {

std::string Numbered(const char* format, int i) {
  char name[32];
  std::snprintf(name, sizeof name, format, i);
  return name;
}

// The text of string `number` (from 1): one letter, repeated.
std::string Text(int number, const BatchShape& shape) {
  // The letter changes with the number, so swapped neighbours show: 1 gives 'b', 25 'z' and 26
  // 'a'.
  return std::string(static_cast<std::size_t>(shape.text_length),
                     static_cast<char>('a' + number % 26));
}

void AppendLe16(std::string& bytes, int value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>(value >> 8 & 0xFF);
}

bool HasShape(std::string_view name, std::string_view extension) {
  // The length test comes first, so that the fixed positions exist: "S", five digits and a
  // four-byte extension make 10.
  if (name.size() != 10 || name[0] != 'S' || name.substr(6) != extension) return false;
  for (std::size_t i = 1; i < 6; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

}  // namespace

std::string BatchSourceName(int i) { return Numbered("S%05d.TXT", i); }
std::string BatchOutputName(int i) { return Numbered("S%05d.ENG", i); }

std::string BatchSource(int i, const BatchShape& shape) {
  std::string source = "LANGID: \"eng\"\r\nPROGNAME: \"" + Numbered("s%05d", i) + "\"\r\n";
  for (int number = 1; number <= shape.strings; ++number) {
    source += std::to_string(number) + ": \"" + Text(number, shape) + "\"\r\n";
  }
  return source;
}

std::string BatchLanguageFile(int i, const BatchShape& shape) {
  std::string file("Quorbantech language file v1.10\x1A", 32);
  file += "\x10\x01";  // Version 0x0110
  file += '\x06';      // ProgName: length 6, 2 bytes of room
  file += Numbered("S%05d", i) + std::string(2, '\0');
  file += '\x03';  // LangId
  file += "ENG";
  file += std::string(8, '\0');     // YesDef to BrackLeft
  file += std::string(11, '\0');    // Enter
  file += std::string(10, '\0');    // Reserved
  AppendLe16(file, shape.strings);  // Count
  for (int number = 1; number <= shape.strings; ++number) {
    AppendLe16(file, number);                            // Id
    // All texts have one length, so string 3 of length 3 begins at 2 * 3 = 6, counted from the
    // first text byte.
    AppendLe16(file, (number - 1) * shape.text_length);  // Offset
    file += static_cast<char>(shape.text_length);        // Length
  }
  for (int number = 1; number <= shape.strings; ++number) file += Text(number, shape);
  return file;
}

void WriteBatch(const std::string& dir, int count, const BatchShape& shape) {
  for (int i = 0; i < count; ++i) WriteFile(dir + "/" + BatchSourceName(i), BatchSource(i, shape));
}

bool IsBatchSourceName(std::string_view name) { return HasShape(name, ".TXT"); }
bool IsBatchOutputName(std::string_view name) { return HasShape(name, ".ENG"); }

std::vector<std::string> StrayOrIncompleteFiles(const std::string& dir, const BatchShape& shape) {
  std::vector<std::string> wrong;
  for (const std::string& name : ListDir(dir)) {
    if (IsBatchSourceName(name)) continue;
    // Past this test the name holds digits at 1 to 5, which is what std::stoi below relies on.
    if (!IsBatchOutputName(name)) {
      wrong.push_back("stray file " + name);
    } else if (ReadFile(dir + "/" + name) !=
               BatchLanguageFile(std::stoi(name.substr(1, 5)), shape)) {
      wrong.push_back("incomplete " + name);
    }
  }
  return wrong;
}

}  // namespace mivota::test
