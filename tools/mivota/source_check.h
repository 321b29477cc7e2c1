// The findings of `mivota check` for one language source: every error that would stop mivotac,
// each at the line where mivotac would report it, and warnings about what compiles but is
// probably not meant. The source is read by the compiler's own scanner and line handling, driven
// on past a rejected line.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "langdata/record.h"
#include "platform/platform.h"

namespace mivota::tool {

enum class Severity { kError, kWarning };

struct Finding {
  Severity severity = Severity::kError;
  std::string code;          // a stable name of the kind of finding, e.g. "missing-quote"
  std::string file;          // the path as given
  std::uint64_t line = 0;    // the physical line, from 1; 0 for a finding that belongs to no line
  std::uint64_t column = 0;  // the byte of the physical line, from 1
  std::string text;          // UTF-8
  std::string source_line;   // the line as read (its first 255 bytes), code page 437
};

// What the source says about one string number.
struct StringUse {
  std::uint64_t first_line = 0;       // the first string line that made its entry, 0 for none
  std::uint64_t first_text_line = 0;  // the first accepted text line, 0 for none
  std::string first_line_text;        // the bytes of those lines as read
  std::string first_text_line_text;
  std::string placeholders;  // identifier bytes of its text lines, sorted
};

struct SourceCheck {
  std::string path;
  bool complete = false;  // opened and read to its end
  LanguageRecord record;  // as mivotac would hold it after the last line
  std::array<StringUse, kMaxStringNumber + 1> strings;
  std::uint64_t text_lines = 0;  // accepted text lines, without the wrap of Count
  std::uint64_t text_bytes = 0;  // the size of the text area of the language file
  std::string output_path;       // the source's directory and the output name
  std::vector<Finding> findings;
};

// Reads and checks the source at `path`. A source that cannot be opened or read to its end has
// that error among its findings and is not `complete`.
std::unique_ptr<SourceCheck> CheckSource(Platform& platform, const std::string& path);

// Puts the findings in line order, those of a column before those after it, and the findings
// that belong to no line last; findings at the same place keep their order.
void SortFindings(SourceCheck& check);

// `bytes` of code page 437 as UTF-8 for a message, control bytes but the tab as their glyphs.
std::string Shown(std::string_view bytes);

}  // namespace mivota::tool
