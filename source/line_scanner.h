// Cuts a source into physical lines.
//
// A line ends at a CR; one LF directly after the CR belongs to the line end, any other LF is an
// ordinary byte. The byte 0x1A ends the source (it is never consumed), and so does its physical
// end, so the last line needs no line end. Only the first 255 bytes of a line are kept; the rest
// up to its line end is skipped. Memory stays flat: the source is pulled in blocks.
#pragma once

#include <cstdint>
#include <memory>

#include "source/byte_source.h"
#include "textutil/counted_string.h"

namespace mivota {

class LineScanner {
 public:
  enum class Result { kLine, kEnd, kReadError };

  // What ended a line.
  enum class Ending { kCr, kCrLf, kEofMark, kEndOfSource };

  explicit LineScanner(ByteSource& source);

  // Reads the next line into `line`. kEnd once the source is at its end (for good), kReadError when
  // the source failed to deliver bytes before the next line was complete.
  Result Next(Str255& line);

  // Number of the line last returned, counted from 1 over every line and wrapping after 65,535.
  std::uint16_t line_no() const { return static_cast<std::uint16_t>(physical_line_); }
  // The same count without the wrap.
  std::uint64_t physical_line() const { return physical_line_; }
  // Bytes of the last line, the skipped ones beyond 255 included, and what ended it.
  std::uint64_t physical_length() const { return physical_length_; }
  Ending ending() const { return ending_; }

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  // Makes at least one byte available; false at the end of the source or on a read error. Inline,
  // as it runs for every line and mostly finds bytes left in the block.
  bool Fill() { return pos_ < end_ || Refill(); }
  bool Refill();

  ByteSource& source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t mark_ = 0;  // the first 0x1A of the buffer at or after pos_, or end_
  bool at_end_ = false;
  bool read_error_ = false;
  std::uint64_t physical_line_ = 0;
  std::uint64_t physical_length_ = 0;
  Ending ending_ = Ending::kEndOfSource;
};

}  // namespace mivota
