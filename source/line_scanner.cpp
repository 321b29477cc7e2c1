#include "source/line_scanner.h"

#include <algorithm>
#include <cstring>

namespace mivota {

std::optional<std::size_t> MemorySource::Read(char* buffer, std::size_t size) {
  const std::size_t n = std::min(size, bytes_.size());
  std::memcpy(buffer, bytes_.data(), n);
  bytes_.remove_prefix(n);
  return n;
}

LineScanner::LineScanner(ByteSource& source, LineObserver* observer)
    : source_(source),
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)),
      observer_(observer) {}

bool LineScanner::Refill() {
  if (at_end_ || read_error_) return false;
  const auto n = source_.Read(buffer_.get(), kBlockSize);
  pos_ = 0;
  end_ = n.value_or(0);
  if (!n) read_error_ = true;
  if (n && *n == 0) at_end_ = true;
  // Looked for once per block, so that a line needs only one search, for its CR.
  const void* mark = std::memchr(buffer_.get(), '\x1A', end_);
  mark_ = mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - buffer_.get()) : end_;
  return end_ != 0;
}

LineScanner::Result LineScanner::Next(Str255& line) {
  if (!Fill()) return read_error_ ? Result::kReadError : Result::kEnd;
  if (pos_ == mark_) {
    if (observer_ != nullptr) observer_->OnEofMark(DrainAfterEofMark());
    at_end_ = true;
    end_ = pos_;
    return Result::kEnd;
  }

  line.SetLength(0);
  physical_length_ = 0;
  ending_ = Ending::kEndOfSource;
  lone_lfs_ = 0;
  first_lone_lf_ = 0;
  for (;;) {
    const char* start = buffer_.get() + pos_;
    // Bytes up to the end mark, if the block holds one; the line ends at its first CR or there.
    const std::size_t available = mark_ - pos_;
    const char* stop = static_cast<const char*>(std::memchr(start, '\r', available));
    if (stop == nullptr && mark_ < end_) stop = buffer_.get() + mark_;
    const std::size_t chunk = stop ? static_cast<std::size_t>(stop - start) : available;
    if (line.size() < Str255::kCapacity) line.Append({start, chunk});
    if (observer_ != nullptr) NoteLoneLfs(start, chunk);
    physical_length_ += chunk;
    pos_ += chunk;
    if (stop != nullptr) {
      if (*stop == '\x1A') {
        ending_ = Ending::kEofMark;
      } else {
        ++pos_;
        ending_ = Ending::kCr;
        // A read error here is left for the next call: this line is complete.
        if (Fill() && buffer_[pos_] == '\n') {
          ++pos_;
          ending_ = Ending::kCrLf;
        }
      }
      break;
    }
    if (!Fill()) {
      if (read_error_) return Result::kReadError;
      break;
    }
  }
  ++physical_line_;
  if (observer_ != nullptr) observer_->OnLine(lone_lfs_, first_lone_lf_);
  return Result::kLine;
}

// Every LF in a piece of a line is a lone one: the LF of a CR LF is consumed with its CR.
void LineScanner::NoteLoneLfs(const char* piece, std::size_t size) {
  const char* end = piece + size;
  for (const char* p = piece;; ++p) {
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
    if (lone_lfs_++ == 0)
      first_lone_lf_ = physical_length_ + static_cast<std::uint64_t>(p - piece) + 1;
  }
}

std::uint64_t LineScanner::DrainAfterEofMark() {
  std::uint64_t after = end_ - pos_ - 1;
  pos_ = end_;
  while (Fill()) {
    after += end_ - pos_;
    pos_ = end_;
  }
  return after;
}

std::string NamedLineEndBytes() {
  std::string named = "a ";
  for (std::size_t i = 0; i < kLineEndBytes.size(); ++i) {
    if (i != 0) named += i + 1 == kLineEndBytes.size() ? " or " : ", ";
    const char byte = kLineEndBytes[i];
    if (byte == '\r') {
      named += "CR";
    } else if (byte == '\n') {
      named += "LF";
    } else {
      constexpr std::string_view kHex = "0123456789ABCDEF";
      named += "0x";
      named += kHex[static_cast<unsigned char>(byte) >> 4];
      named += kHex[static_cast<unsigned char>(byte) & 0xF];
    }
  }
  return named;
}

}  // namespace mivota
