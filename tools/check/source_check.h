// The checker of language sources, the findings of `mivota check` for one source: every error
// that would stop mivotac, each at the line where mivotac would report it, and warnings about
// what compiles but is probably not meant. The source is read by the compiler's own scanner and
// line handling, driven on past a rejected line.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "langdata/language_file.h"
#include "langdata/record.h"
#include "source/byte_source.h"
#include "source/placeholders.h"
#include "textutil/cp437.h"
#include "tools/check/finding.h"
#include "tools/check/source_encoding.h"

namespace mivota::tool {

// How often each identifier of kPlaceholderIds (source/placeholders.h) stands in the text lines of
// a string.
using PlaceholderCounts = std::array<std::uint64_t, kPlaceholderIds.size()>;

// Counts the placeholders of a checked text (the value of a text line) into `counts`: those that
// the base and a translation compare.
void CountPlaceholders(std::string_view text, PlaceholderCounts& counts);

// What the source says about one string number.
struct StringUse {
  std::uint64_t first_line = 0;       // the first string line that made its entry, 0 for none
  std::uint64_t first_text_line = 0;  // the first accepted text line, 0 for none
  std::string first_line_text;        // the bytes of those lines as read
  std::string first_text_line_text;
  PlaceholderCounts placeholders{};  // of its text lines
  // What its parts mean, for a comparison with another language: its text lines joined, escapes
  // expanded (the first kKeptText bytes), and each key line, upper-cased as stored (the first
  // kKeptKeys of them). A part under an untranslated mark (";? 12:" anywhere for the text, ";? 12+"
  // in the marks directly above a key line) says so.
  static constexpr std::size_t kKeptText = 1024;
  static constexpr std::size_t kKeptKeys = 8;
  // An untranslated mark: its line, and its text as written.
  struct Mark {
    std::uint64_t line = 0;
    std::string line_text;  // the line as read
    std::string value;
  };
  struct Key {
    std::uint64_t line = 0;
    std::string text;
    std::string line_text;  // the line as read
    std::optional<Mark> mark;
    std::uint64_t values = 0;  // ValuesDigest of its value as written
  };
  std::string text;
  std::string text_end;  // the last two bytes of what its text lines mean, joined
  std::uint64_t text_lines = 0;
  std::uint64_t text_values = 0;  // ValuesDigest of the values of its text lines as written
  std::optional<Mark> text_mark;  // the first
  std::vector<Key> keys;
  std::uint64_t key_lines = 0;
};

// A digest of the values of a part's lines as written, `value` added to `digest` (begin with
// kValuesDigest): two parts of equal digests have the same values, but for a chance of 2^-64.
inline constexpr std::uint64_t kValuesDigest = 14695981039346656037u;
std::uint64_t ValuesDigest(std::uint64_t digest, std::string_view value);

// What a check keeps of a source: what the whole source says, never a line more than it needs.
struct SourceCheck {
  std::string path;
  bool complete = false;  // opened and read to its end
  LanguageRecord record;  // as mivotac would hold it after the last line
  std::array<StringUse, kMaxStringNumber + 1> strings;
  bool has_langid = false;       // a LANGID: line is there
  std::uint64_t text_lines = 0;  // accepted text lines, without the wrap of Count
  std::uint64_t text_bytes = 0;  // the size of the text area of the language file
  std::string output_path;       // the source's directory and the output name
  // The findings of no line, in the order found: they follow those of the lines.
  std::vector<Finding> unlined;
  Encoding encoding = Encoding::kCp437;  // in which it was read
  // The base it declares, as a path from the current directory (source_text.h).
  std::optional<std::string> declared_base;
};

// Which sources CheckSource keeps the bytes of.
enum class KeepBytes { kAlways, kWithDeclaredBase };

// Which file a source is, beyond its name: of a regular file, whether another path (links
// followed) names it, so that an output name that would write over the source is found. A stream
// or a text in memory has none: no output can be it.
struct SourceIdentity {
  std::function<bool(const std::string& path)> is_itself;
};

// Checks the source `bytes`, named `path` in the findings (the output that mivotac would write
// goes into its directory). The findings of its lines go to `sink` as the lines are read, line by
// line, those of one line in column order; the findings of no line are kept in `unlined`. A read
// that fails ends the check, with the system's error number that `read_error` gives (EIO without
// one), and the source is not `complete`.
std::unique_ptr<SourceCheck> CheckSource(const std::string& path, const SourceIdentity& identity,
                                         ByteSource& bytes, FindingSink& sink,
                                         const std::function<int()>& read_error = {});

// The first line of a source that holds an LF without a CR before it: mivotac reads on past
// such an LF, up to the next CR, as one line.
struct LoneLf {
  std::uint64_t line = 0;    // the physical line, from 1
  std::uint64_t column = 0;  // its first lone LF, from 1
  std::uint64_t count = 0;   // the lone LFs in that line
  bool to_end = false;       // no CR follows: the line runs to the end of the source
};
std::optional<LoneLf> FindLoneLf(std::string_view bytes);
// What check says of such a line, and how to mend it.
std::string LoneLfText(const LoneLf& lone_lf);

// What is said of a source whose output name the writer refuses: "output name '.ENG' begins
// with '.', as the program name is empty".
std::string OutputNameFaultText(const LanguageHeader& header, OutputNameFault fault);
// And of one whose texts pass the offset limit.
std::string TooLargeText(const TextArea::Beyond& beyond);

}  // namespace mivota::tool
