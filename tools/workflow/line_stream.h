// The physical lines of a source pulled from a stream, cut as the compiler's scanner cuts them
// (source/line_scanner.h): a line ends at a CR, one LF directly after it belongs to the line end,
// and the byte 0x1A or the end of the bytes ends the source. Of each line it keeps what a reader
// of marks needs: the whole line where a mark may stand (";=", ";?" or ";!" and a space, also
// behind the ";~ " of an obsolete line), else its first 258 bytes (the 255 that the compiler
// takes of what follows an obsolete line's ";~ "). So memory holds a block and the line kept,
// whatever the length of the others, also of an endless one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "source/byte_source.h"
#include "source/line_scanner.h"

namespace mivota::workflow {

class LineStream {
 public:
  enum class Result { kLine, kEnd, kReadError };

  // `bytes` must outlive the object. With `whole_comments`, a line that begins with ";" (a
  // comment, which a reader may carry whole) is kept whole as well.
  explicit LineStream(ByteSource& bytes, bool whole_comments = false);

  // The next line. After an end-of-file mark the bytes are read to their end, which the compiler
  // never reads, so that a read error there is one of the source as well. kReadError when the
  // bytes failed to come before the next line or the end.
  Result Next();

  // Of the line last returned: what is kept of it (see above), its physical number from 1, its
  // length (the bytes not kept included), what ended it, and its LF bytes without a CR before
  // them (their number, and the position of the first, from 1; 0 for none).
  std::string_view bytes() const { return line_; }
  std::uint64_t number() const { return number_; }
  std::uint64_t length() const { return length_; }
  LineScanner::Ending ending() const { return ending_; }
  std::uint64_t lone_lfs() const { return lone_lfs_; }
  std::uint64_t first_lone_lf() const { return first_lone_lf_; }

  // What is kept of a line that is not a mark: its first kKept bytes.
  static constexpr std::size_t kKept = 258;

 private:
  bool Fill();
  void Keep(const char* piece, std::size_t size);

  static constexpr std::size_t kBlockSize = 64 * 1024;
  ByteSource& source_;
  std::unique_ptr<char[]> block_;
  std::size_t pos_ = 0, end_ = 0;
  bool at_end_ = false, read_error_ = false, finished_ = false;
  std::string line_;
  bool whole_comments_;
  bool decided_ = false, whole_ = false;
  std::uint64_t number_ = 0, length_ = 0, lone_lfs_ = 0, first_lone_lf_ = 0;
  LineScanner::Ending ending_ = LineScanner::Ending::kEndOfSource;
};

}  // namespace mivota::workflow
