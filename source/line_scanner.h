// Cuts a source into physical lines.
//
// A line ends at a CR; one LF directly after the CR belongs to the line end, any other LF is an
// ordinary byte. The byte 0x1A ends the source (it is never consumed), and so does its physical
// end, so the last line needs no line end. Only the first 255 bytes of a line are kept; the rest
// up to its line end is skipped. Memory stays flat: the source is pulled in blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "source/byte_source.h"
#include "textutil/counted_string.h"

namespace mivota {

// The bytes that no line can hold as its own: a CR ends it, an LF belongs to the CR LF before it
// (and one without a CR runs two lines into one), and 0x1A ends the source.
inline constexpr std::string_view kLineEndBytes("\r\n\x1A", 3);
// Whether `bytes` hold one of them.
constexpr bool HoldsLineEndByte(std::string_view bytes) {
  return bytes.find_first_of(kLineEndBytes) != std::string_view::npos;
}
// They as a message names them: "a CR, LF or 0x1A".
std::string NamedLineEndBytes();

// What the scanner passes over without a trace in the lines it returns, for a tool that checks a
// source. It is told once per line, never per byte; the compiler passes none.
class LineObserver {
 public:
  virtual ~LineObserver() = default;
  // After each line that Next returns: how many LF bytes stand in it without a CR before them
  // (the skipped part beyond 255 bytes included), and the position of the first one in the
  // physical line, counted from 1 (0 when there is none).
  virtual void OnLine(std::uint64_t lone_lfs, std::uint64_t first_lone_lf) = 0;
  // When the scanner stops at an end-of-file mark (0x1A): the number of bytes after the mark,
  // which the scanner then reads to the end of the source.
  virtual void OnEofMark(std::uint64_t bytes_after) = 0;
};

class LineScanner {
 public:
  enum class Result { kLine, kEnd, kReadError };

  // What ended a line.
  enum class Ending { kCr, kCrLf, kEofMark, kEndOfSource };

  // `observer`, when given, must outlive the scanner.
  explicit LineScanner(ByteSource& source, LineObserver* observer = nullptr);

  // Reads the next line into `line`. kEnd once the source is at its end (for good), kReadError when
  // the source failed to deliver bytes before the next line was complete.
  Result Next(Str255& line);
  // The same line as Next gives, as a view that stays valid until the next call: into the block
  // when the line lies wholly within it (the common case, which copies nothing), else into a
  // copy the scanner keeps. At least kViewSlack bytes after the view may be read (they hold
  // anything). The fast twin of Next, defined in source/fast_paths.cpp.
  Result NextView(std::string_view& line);
  static constexpr std::size_t kViewSlack = 64;

  // Number of the line last returned, counted from 1 over every line and wrapping after 65,535.
  std::uint16_t line_no() const { return static_cast<std::uint16_t>(physical_line_); }
  // The same count without the wrap.
  std::uint64_t physical_line() const { return physical_line_; }
  // Bytes of the last line, the skipped ones beyond 255 included, and what ended it.
  std::uint64_t physical_length() const { return physical_length_; }
  Ending ending() const { return ending_; }
  // The bytes of what ended the last line that belong to it: 2 for CR LF, 1 for a CR, none for
  // the end mark or the end of the source.
  std::size_t ending_length() const {
    return ending_ == Ending::kCrLf ? 2 : ending_ == Ending::kCr ? 1 : 0;
  }

 private:
  // The fast path of ReadSource takes the lines of the block straight from it.
  friend class BlockLines;

  static constexpr std::size_t kBlockSize = 64 * 1024;
  // The buffer: the block, room for a copy of the line that NextView gives when it crosses a
  // block edge, each followed by kViewSlack bytes that may be read.
  static constexpr std::size_t kHeldAt = kBlockSize + kViewSlack;
  static constexpr std::size_t kBufferSize = kHeldAt + Str255::kCapacity + kViewSlack;

  // Makes at least one byte available; false at the end of the source or on a read error. Inline,
  // as it runs for every line and mostly finds bytes left in the block.
  bool Fill() { return pos_ < end_ || Refill(); }
  bool Refill();
  // For the observer: counts the lone LF bytes of a piece of the current line, and the bytes
  // after an end-of-file mark.
  void NoteLoneLfs(const char* piece, std::size_t size);
  std::uint64_t DrainAfterEofMark();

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
  LineObserver* observer_ = nullptr;
  std::uint64_t lone_lfs_ = 0;
  std::uint64_t first_lone_lf_ = 0;
};

}  // namespace mivota
