#include "tools/workflow/line_stream.h"

#include <algorithm>
#include <cstring>

namespace mivota::workflow {
namespace {

// The bytes at the start of a line that tell whether a mark may stand in it.
constexpr std::size_t kDeciding = 6;

// Whether a line that begins with `start` (its first kDeciding bytes, or all of a shorter line)
// may be a mark, or an obsolete one.
bool MayBeMark(std::string_view start) {
  const auto mark = [](std::string_view s) {
    return s.size() >= 3 && s[0] == ';' && (s[1] == '=' || s[1] == '?' || s[1] == '!') &&
           s[2] == ' ';
  };
  return mark(start) || (start.starts_with(";~ ") && mark(start.substr(3)));
}

}  // namespace

LineStream::LineStream(ByteSource& bytes, bool whole_comments)
    : source_(bytes),
      block_(std::make_unique_for_overwrite<char[]>(kBlockSize)),
      whole_comments_(whole_comments) {}

bool LineStream::Fill() {
  if (pos_ < end_) return true;
  if (at_end_ || read_error_) return false;
  const std::optional<std::size_t> n = source_.Read(block_.get(), kBlockSize);
  pos_ = 0;
  end_ = n.value_or(0);
  if (!n) read_error_ = true;
  if (n && *n == 0) at_end_ = true;
  return end_ != 0;
}

void LineStream::Keep(const char* piece, std::size_t size) {
  if (!decided_) {
    const std::size_t n = std::min(size, kDeciding - line_.size());
    line_.append(piece, n);
    piece += n;
    size -= n;
    if (line_.size() < kDeciding) return;
    decided_ = true;
    whole_ = MayBeMark(line_) || (whole_comments_ && line_.starts_with(';'));
  }
  if (!whole_) size = std::min(size, kKept - std::min(kKept, line_.size()));
  line_.append(piece, size);
}

LineStream::Result LineStream::Next() {
  if (finished_ || !Fill()) {
    finished_ = true;
    return read_error_ ? Result::kReadError : Result::kEnd;
  }
  if (block_[pos_] == '\x1A') {
    // The end of the source; what follows is read to its end and dropped.
    pos_ = end_;
    while (Fill()) pos_ = end_;
    finished_ = true;
    return read_error_ ? Result::kReadError : Result::kEnd;
  }
  line_.clear();
  decided_ = false;
  whole_ = false;
  length_ = 0;
  lone_lfs_ = 0;
  first_lone_lf_ = 0;
  ending_ = LineScanner::Ending::kEndOfSource;
  for (;;) {
    const char* start = block_.get() + pos_;
    const std::size_t available = end_ - pos_;
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', available));
    const char* mark = static_cast<const char*>(
        std::memchr(start, '\x1A', cr ? static_cast<std::size_t>(cr - start) : available));
    const char* stop = mark ? mark : cr;
    const std::size_t chunk = stop ? static_cast<std::size_t>(stop - start) : available;
    Keep(start, chunk);
    for (const char* p = start;; ++p) {
      p = static_cast<const char*>(
          std::memchr(p, '\n', static_cast<std::size_t>(start + chunk - p)));
      if (p == nullptr) break;
      if (lone_lfs_++ == 0) first_lone_lf_ = length_ + static_cast<std::uint64_t>(p - start) + 1;
    }
    length_ += chunk;
    pos_ += chunk;
    if (stop != nullptr) {
      if (*stop == '\x1A') {
        ending_ = LineScanner::Ending::kEofMark;
      } else {
        ++pos_;
        ending_ = LineScanner::Ending::kCr;
        // A read error here is left for the next call: this line is complete.
        if (Fill() && block_[pos_] == '\n') {
          ++pos_;
          ending_ = LineScanner::Ending::kCrLf;
        }
      }
      break;
    }
    pos_ = end_;
    if (!Fill()) {
      if (read_error_) return Result::kReadError;
      break;
    }
  }
  ++number_;
  return Result::kLine;
}

}  // namespace mivota::workflow
