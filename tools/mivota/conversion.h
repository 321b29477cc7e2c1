// A language source converted between code page 437 with CR LF line ends, which mivotac reads,
// and UTF-8, for editing, block by block: memory stays flat whatever the size of the input. A
// UTF-8 sequence or a CR LF that a block edge cuts is carried over to the next block. Converting
// to UTF-8 and back gives the same bytes when every line of the source ends in CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mivota::tool {

// A character of the input that code page 437 cannot hold, or invalid UTF-8.
struct ConversionProblem {
  std::uint64_t line;
  std::uint64_t column;  // in characters, from 1
  std::string text;
};

// UTF-8 with any line ends (LF, CR LF, CR) to code page 437 with CR LF. A leading byte order
// mark is dropped.
class Utf8ToCp437 {
 public:
  // Converts `block`, the next bytes of the input (`last`: the input ends after them), appending
  // the converted bytes to `out` and the problems met to `problems` as long as fewer than
  // `max_problems` were met before.
  void Convert(std::string_view block, bool last, std::string& out,
               std::vector<ConversionProblem>& problems, std::uint64_t max_problems);
  // How many problems were met so far, also those beyond `max_problems`.
  std::uint64_t problem_count() const { return problem_count_; }

 private:
  std::string carried_;  // the bytes at the end of the last block that may begin a sequence
  bool at_start_ = true;
  std::uint64_t line_ = 1;
  std::uint64_t column_ = 1;
  std::uint64_t problem_count_ = 0;
};

// Code page 437 to UTF-8; CR LF and a lone CR become LF, every other byte its character.
class Cp437ToUtf8 {
 public:
  // Converts `block`, the next bytes of the input (`last`: the input ends after them), appending
  // to `out`.
  void Convert(std::string_view block, bool last, std::string& out);

 private:
  bool cr_carried_ = false;  // the last block ended in a CR
};

}  // namespace mivota::tool
