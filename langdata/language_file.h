// The language file: the compiler's output, one per source.
//
// The layout of the file, and every offset, size and limit of it, is the table in
// langdata/layout.h.
//
// ReadLanguageFile (include/mivota/langfile.h) parses an image back and checks this layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "langdata/failure.h"
#include "langdata/record.h"

namespace mivota {

// Why `<ProgName>.<LangId>` cannot name a language file. A "/" would lead out of the source
// directory and a 0x00 would cut the name short; a name that begins with "." is a hidden file
// (and one that DOS cannot create), which an empty ProgName gives too (a source without a
// PROGNAME: line, or with LF line ends, which reads as one line).
enum class OutputNameFault { kSlash, kZeroByte, kEmptyProgName, kLeadingDot };

// The first fault of the output name made of `prog_name` and `lang_id` (their current values,
// not the room behind them), in the order above; nothing when it is a plain, visible file name.
// Every other byte is fine.
std::optional<OutputNameFault> FindOutputNameFault(std::string_view prog_name,
                                                   std::string_view lang_id);
std::optional<OutputNameFault> FindOutputNameFault(const LanguageHeader& header);

// What is wrong with such a name, to follow it in a message: "holds a '/'", ...
std::string_view Describe(OutputNameFault fault);

// `<ProgName>.<LangId>` of the header.
std::string OutputName(const LanguageHeader& header);

// The text area that the language file of `record` would have.
struct TextArea {
  // A string whose text would begin beyond byte kMaxOffset of the text area, where no Offset can
  // locate it.
  struct Beyond {
    std::size_t number;  // its string number
    std::size_t offset;  // where in the text area it would begin
  };
  std::size_t size = 0;                // the sum of the text lengths
  std::optional<Beyond> beyond_limit;  // the first such string in index order, if any
};
TextArea MeasureTextArea(const LanguageRecord& record);

// Fills `image` (cleared first) with the language file of `record`. Fails with "Language file too
// large." when a text would begin beyond byte 65,535 of the text area (MeasureTextArea); `image`
// is then empty.
[[nodiscard]] std::optional<Failure> BuildLanguageFile(const LanguageRecord& record,
                                                       std::vector<std::uint8_t>& image);

// The number of index entries of a language file of `record`.
std::size_t IndexEntryCount(const LanguageRecord& record);

}  // namespace mivota
