#include "tools/mivota/output.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "textutil/path.h"
#include "tools/mivota/report.h"

namespace mivota::tool {

bool IsAnInput(const std::string& path, std::span<const std::string> inputs) {
  struct stat out;
  if (::stat(path.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) return false;
  for (const std::string& input : inputs) {
    struct stat in;
    if (input != "-" && ::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino) {
      return true;
    }
  }
  return false;
}

OutputFile::~OutputFile() { Abandon(); }

std::optional<std::string> OutputFile::Begin(const std::string& path,
                                             FileReplacement::Naming naming, Text text,
                                             std::span<const std::string> inputs) {
  Abandon();
  path_ = path;
  text_ = text;
  to_stdout_ = path == "-";
  if (to_stdout_) return std::nullopt;
  if (SplitPath(path).name.empty()) return SystemFailure(path, "cannot write", EISDIR);
  if (IsAnInput(path, inputs)) return Failure({ReplaceResult::Status::kSameFile});
  return Failure(replacement_.Begin(path, naming));
}

std::optional<std::string> OutputFile::Write(std::string_view bytes) {
  if (to_stdout_) {
    Stream::Output().Write(bytes, text_);
    if (Stream::Output().error() != 0) return std::string();
    return std::nullopt;
  }
  return Failure(
      replacement_.Write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
}

std::optional<std::string> OutputFile::Commit() {
  if (to_stdout_) {
    to_stdout_ = false;
    if (!Stream::Output().Flush()) return std::string();
    return std::nullopt;
  }
  return Failure(replacement_.Commit());
}

void OutputFile::Abandon() {
  to_stdout_ = false;
  replacement_.Abandon();
}

std::optional<std::string> OutputFile::Failure(const ReplaceResult& result) {
  if (result.status == ReplaceResult::Status::kDone) return std::nullopt;
  if (result.error != 0) return SystemFailure(path_, "cannot write", result.error);
  std::string text = "cannot be replaced: ";
  if (result.status == ReplaceResult::Status::kSameFile) {
    text += "it is the input itself";
  } else {
    text += "it is ";
    text += FileKindName(result.found);
    text += ", not a regular file that may be written";
  }
  return OfFile(path_, Severity::kError, text);
}

std::string_view FileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::kRegular:
      return "a file that may not be written";
    case FileKind::kDirectory:
      return "a directory";
    case FileKind::kFifo:
      return "a FIFO";
    case FileKind::kCharDevice:
    case FileKind::kBlockDevice:
      return "a device";
    case FileKind::kSocket:
      return "a socket";
    case FileKind::kSymlink:
      return "a link";
    case FileKind::kNothing:
    case FileKind::kOther:
      break;
  }
  return "no regular file";
}

std::optional<std::string> WriteOutput(const std::string& path, std::string_view bytes,
                                       FileReplacement::Naming naming, Text text,
                                       std::span<const std::string> inputs) {
  OutputFile output;
  if (auto failure = output.Begin(path, naming, text, inputs)) return failure;
  if (auto failure = output.Write(bytes)) return failure;
  return output.Commit();
}

std::string OutputKey(const std::string& path) {
  // The directory by its device and inode, as a source is told by its own: one directory under
  // two spellings or at two places (a link, a bind mount) is one. A directory that is not there
  // yet (--output-dir makes it) by its absolute path, from the part of it that is.
  const PathSplit split = SplitPath(path);
  const std::string dir = split.dir.empty() ? "." : std::string(split.dir);
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" +
           std::string(split.name);
  }
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  const std::filesystem::path key = std::filesystem::weakly_canonical(absolute, ec);
  return ec ? absolute.string() : key.string();
}

namespace {

std::string ChangedWhileRunning(const std::string& path) {
  return SystemFailure(path, "changed while this command ran: nothing written");
}

}  // namespace

std::optional<std::string> LockForRewrite(FileLock& lock, const std::string& path) {
  switch (lock.Lock(path)) {
    case FileLock::Status::kHeld:
    case FileLock::Status::kNone:
      return std::nullopt;
    case FileLock::Status::kChanged:
      return ChangedWhileRunning(path);
    case FileLock::Status::kFailed:
      break;
  }
  return SystemFailure(path, "cannot lock", lock.error());
}

std::optional<std::string> CheckLockedFileRead(const FileLock& lock,
                                               const std::optional<FileIdentity>& read,
                                               const std::string& path) {
  if (!lock.held()) return std::nullopt;
  if (read && read->device == lock.identity().device && read->inode == lock.identity().inode) {
    return std::nullopt;
  }
  return ChangedWhileRunning(path);
}

std::optional<std::string> MakeDirectory(const std::string& dir) {
  for (std::size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string part = dir.substr(0, end);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      return SystemFailure(part, "cannot make the directory", errno);
    }
    if (end == std::string::npos) break;
  }
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return SystemFailure(dir, "cannot make the directory", errno);
  if (!S_ISDIR(st.st_mode)) return SystemFailure(dir, "cannot make the directory", ENOTDIR);
  return std::nullopt;
}

}  // namespace mivota::tool
