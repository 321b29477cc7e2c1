// The inputs of the mivota commands as users name them: a file, "-" for standard input, and a
// FIFO or a character device (/dev/stdin, a shell's process substitution), which is read as a
// stream. Opening never waits for a writer; reading a stream waits for its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "source/byte_source.h"
#include "textutil/cp437.h"

namespace mivota::tool {

class Input {
 public:
  // How the user named an input: on its own, or as a match of a pattern.
  enum class Naming { kOwn, kMatch };

  // Opens `path`: "-" is standard input, a regular file is opened through `platform` as the
  // compiler opens its sources, anything else but a directory as a stream. A match of a pattern
  // is opened as the compiler opens the matches of its patterns, as a regular file only: a FIFO
  // among them would wait for a writer that no one named. On failure the input is not open and
  // open_error() and open_failure() say why.
  static Input Open(Platform& platform, const std::string& path, Naming naming = Naming::kOwn);

  // Whether Open reads `path` as a stream: "-", and a path that names neither a regular file nor
  // a directory.
  static bool NamesStream(Platform& platform, const std::string& path);

  Input(Input&&) noexcept;
  Input& operator=(Input&&) noexcept;
  ~Input();

  bool is_open() const { return bytes_ != nullptr; }
  // The system's error number of the failed open; 0 for a match that is no regular file.
  int open_error() const { return open_error_; }
  // The report's text of the failed open: "cannot open: " and the system's words, or what a
  // match that is no regular file is instead.
  std::string open_failure() const;
  // Which file a regular file is; nothing for a stream.
  const std::optional<FileIdentity>& identity() const { return identity_; }
  // A regular file's size when it was opened (0 for a stream): room to hold it whole.
  std::uint64_t size_hint() const { return size_hint_; }

  // The bytes, for an open input. After a Read that returned nothing, read_error() is the
  // system's error number of that read.
  ByteSource& bytes();
  int read_error() const;

  // Reads on to the end, but never more than `limit` bytes in all; false when a read failed.
  bool ReadAll(std::string& out, std::size_t limit = SIZE_MAX);
  // Reads on a block at a time, each handed to `take`, to the end or until `take` returns false;
  // false when a read failed. What it holds is one block.
  bool ReadBlocks(const std::function<bool(std::string_view)>& take);

 private:
  Input() = default;
  class Errors;
  std::unique_ptr<Errors> bytes_;
  std::optional<FileIdentity> identity_;
  std::uint64_t size_hint_ = 0;
  int open_error_ = 0;
  FileKind refused_ = FileKind::kNothing;  // what a match is that is no regular file
};

// Whether `a` and `b` name one file: the same path, or (links followed) the same device and
// inode.
bool NameOneFile(Platform& platform, const std::string& a, const std::string& b);

// An input as an operand names it.
struct NamedInput {
  std::string path;
  Input::Naming naming = Input::Naming::kOwn;
};

// The inputs that the operand `operand` names: itself (a file, "-"), or for a pattern whose
// last component holds the wildcards "*" and "?" its matches in its directory, found as mivotac
// finds them and in the same order. Empty for a pattern that matches nothing.
std::vector<NamedInput> ExpandOperand(Platform& platform, const std::string& operand);

}  // namespace mivota::tool
