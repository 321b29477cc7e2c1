// Where the reader takes a source's bytes from: a file read in blocks, or a buffer in memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace mivota {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes into `buffer`. Returns the number read, 0 at the end of the source,
  // or nothing when the read failed.
  virtual std::optional<std::size_t> Read(char* buffer, std::size_t size) = 0;
};

// A source held in memory. The bytes must outlive the object.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::optional<std::size_t> Read(char* buffer, std::size_t size) override;

 private:
  std::string_view bytes_;
};

}  // namespace mivota
