/*
 * Opens an operand as standard input, a stream or a regular file, and gives its bytes through one
 * interface whichever it was. Open does not report failure by its return value: the Input it
 * returns records the reason, so a caller checks is_open() before it reads. Reads go through a
 * wrapper that keeps the error number, which read_error() gives afterwards. Names that
 * ExpandOperand found by a wildcard carry Naming::kMatch, which makes Open accept regular files
 * only.
 */
#include "tools/mivota/input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/wildcard.h"
#include "textutil/path.h"
#include "tools/mivota/output.h"
#include "tools/mivota/report.h"

namespace mivota::tool {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

// Keeps the error number of a read that failed, right when it failed.
class Input::Errors final : public ByteSource {
 public:
  explicit Errors(std::unique_ptr<ByteSource> inner) : inner_(std::move(inner)) {}
  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    const std::optional<std::size_t> n = inner_->Read(buffer, size);
    // errno is taken at once because any later library call, even one made while reporting, may
    // change it. A later read that succeeds does not clear the number.
    if (!n) error_ = errno;
    return n;
  }
  int error() const { return error_; }

 private:
  std::unique_ptr<ByteSource> inner_;
  int error_ = 0;
};

// Defaulted here and not where the class is declared: destroying or moving the owned Errors object
// needs its full definition, which only this file has.
Input::Input(Input&&) noexcept = default;
Input& Input::operator=(Input&&) noexcept = default;
Input::~Input() = default;

// False for a directory and for a name without a status, so that both go on to OpenSource in Open,
// which yields the error to report.
bool Input::NamesStream(Platform& platform, const std::string& path) {
  if (path == "-") return true;
  const std::optional<FileStatus> status = platform.StatusOf(path);
  return status && status->kind != FileKind::kRegular && status->kind != FileKind::kDirectory;
}

Input Input::Open(Platform& platform, const std::string& path, Naming naming) {
  Input input;
  // A matched name is never opened as a stream, so a FIFO that happens to fit the wildcard cannot
  // leave the run waiting for a writer. Here "-" is not standard input either.
  if (naming == Naming::kMatch) {
    int error = 0;
    if (std::optional<OpenedSource> source = platform.OpenSource(path, &error)) {
      input.bytes_ = std::make_unique<Errors>(std::move(source->bytes));
      input.identity_ = source->identity;
      input.size_hint_ = source->size;
      return input;
    }
    // No source and no error number means that something is there but is no regular file. Its kind
    // is looked up for the message; a directory, or a name that has gone meanwhile, becomes EISDIR
    // below.
    const std::optional<FileStatus> status = error == 0 ? platform.StatusOf(path) : std::nullopt;
    if (status && status->kind != FileKind::kDirectory) {
      input.refused_ = status->kind == FileKind::kFifo || status->kind == FileKind::kSocket
                           ? status->kind
                           : FileKind::kCharDevice;
      return input;
    }
    input.open_error_ = error != 0 ? error : EISDIR;
    return input;
  }
  if (path == "-") {
    input.bytes_ = std::make_unique<Errors>(platform.OpenStandardInput());
    return input;
  }
  // A stream is opened once only: a writer at the other end of a FIFO sees every open and close.
  if (NamesStream(platform, path)) {
    // Streams leave identity_ and size_hint_ unset, so ReadAll reserves nothing ahead for them.
    int error = 0;
    if (std::unique_ptr<ByteSource> stream = platform.OpenStream(path, &error)) {
      input.bytes_ = std::make_unique<Errors>(std::move(stream));
    } else {
      input.open_error_ = error;
    }
    return input;
  }
  int error = 0;
  if (std::optional<OpenedSource> source = platform.OpenSource(path, &error)) {
    input.bytes_ = std::make_unique<Errors>(std::move(source->bytes));
    input.identity_ = source->identity;
    input.size_hint_ = source->size;
    return input;
  }
  // No regular file: a directory (or what took the place of the file meanwhile).
  input.open_error_ = error != 0 ? error : EISDIR;
  return input;
}

std::string Input::open_failure() const {
  if (refused_ == FileKind::kNothing) return WithReason("cannot open", open_error_);
  std::string text = "cannot open: it is ";
  text += FileKindName(refused_);
  text += ", not a regular file";
  return text;
}

// Only for an Input that is open: bytes_ is null otherwise.
ByteSource& Input::bytes() { return *bytes_; }

int Input::read_error() const { return bytes_ ? bytes_->error() : 0; }

// `limit` bounds the whole of `out`, including what it held before. Reaching it also returns true,
// so a caller that must notice excess passes one byte more than it allows, as dump does. On false,
// `out` keeps what was read before the error.
bool Input::ReadAll(std::string& out, std::size_t limit) {
  // In room of its size: a string that grows by doubling needs up to three times that.
  if (out.empty() && size_hint_ != 0) {
    // The hint only sizes the buffer, and the loop still reads to the end. With a hint of 200 and
    // a limit of 101, 102 bytes are reserved.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size_hint_, limit)) + 1);
  }
  char block[65536];
  while (out.size() < limit) {
    const std::optional<std::size_t> n =
        bytes_->Read(block, std::min(sizeof block, limit - out.size()));
    if (!n) return false;
    if (*n == 0) break;
    out.append(block, *n);
  }
  return true;
}

// False means a read error only. When `take` returns false the reading stops early and the result
// is still true, so a caller that needs the difference must remember it itself. `take` never gets
// an empty block.
bool Input::ReadBlocks(const std::function<bool(std::string_view)>& take) {
  const auto block = std::make_unique<char[]>(kBlockSize);
  for (;;) {
    const std::optional<std::size_t> n = bytes_->Read(block.get(), kBlockSize);
    if (!n) return false;
    if (*n == 0 || !take(std::string_view(block.get(), *n))) return true;
  }
}

// Equal names count as one file even when nothing exists there. Different names need a status for
// both, and the same device and inode.
bool NameOneFile(Platform& platform, const std::string& a, const std::string& b) {
  if (a == b) return true;
  const std::optional<FileStatus> first = platform.StatusOf(a);
  const std::optional<FileStatus> second = platform.StatusOf(b);
  return first && second && first->identity.device == second->identity.device &&
         first->identity.inode == second->identity.inode;
}

// Wildcards count in the last part of the path only. An operand without them is passed on
// unchecked, and Open reports it if it is missing; a pattern that matches nothing gives an empty
// list, which the caller has to handle.
std::vector<NamedInput> ExpandOperand(Platform& platform, const std::string& operand) {
  const PathSplit split = SplitPath(operand);
  if (operand == "-" || !HasWildcards(split.name)) return {{operand}};
  std::vector<NamedInput> paths;
  for (const std::string& name : platform.ListMatches(std::string(split.dir), split.name)) {
    paths.push_back({std::string(split.dir) + name, Input::Naming::kMatch});
  }
  return paths;
}

}  // namespace mivota::tool
