/*
 * Sends a command's output either to standard output or through a platform replacement that takes
 * effect at commit, and guards files that are read and then rewritten. An output runs Begin, Write
 * for each piece, then Commit; replacing_ records whether the platform still has a replacement to
 * abandon. Failures travel as an optional report, where nothing means success and an empty string
 * is still a failure. A rewrite takes its lock first, then compares the identity of what was read
 * with the locked one.
 */
#include "tools/mivota/output.h"

#include <cerrno>

#include "textutil/path.h"
#include "tools/mivota/report.h"

namespace mivota::tool {

bool IsAnInput(Platform& platform, const std::string& path, std::span<const std::string> inputs) {
  const std::optional<FileStatus> out = platform.StatusOf(path);
  // A path where nothing stands yet, or no regular file does, has no content that a replacement
  // could take from an input.
  if (!out || out->kind != FileKind::kRegular) return false;
  for (const std::string& input : inputs) {
    if (input == "-") continue;
    const std::optional<FileStatus> in = platform.StatusOf(input);
    // Inode numbers are unique only within one device, so both must match.
    if (in && in->identity.device == out->identity.device &&
        in->identity.inode == out->identity.inode) {
      return true;
    }
  }
  return false;
}

OutputFile::~OutputFile() { Abandon(); }

std::optional<std::string> OutputFile::Begin(const std::string& path, OutputNaming naming,
                                             Text text, std::span<const std::string> inputs) {
  // Ends an earlier output first, so an object can be begun again without leaving its replacement
  // open.
  Abandon();
  path_ = path;
  text_ = text;
  to_stdout_ = path == "-";
  if (to_stdout_) return std::nullopt;
  if (SplitPath(path).name.empty()) return SystemFailure(path, "cannot write", EISDIR);
  if (IsAnInput(platform_, path, inputs)) return Failure({ReplaceResult::Status::kSameFile});
  // Set before the call because Failure clears it when the start fails; set afterwards, it would
  // claim a replacement that is already over.
  replacing_ = true;
  return Failure(platform_.BeginReplacePath(path, naming, nullptr));
}

std::optional<std::string> OutputFile::Write(std::string_view bytes) {
  if (to_stdout_) {
    Stream::Output().Write(bytes, text_);
    if (Stream::Output().error() != 0) return std::string();
    return std::nullopt;
  }
  return Failure(platform_.WriteReplacement(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
}

std::optional<std::string> OutputFile::Commit() {
  if (to_stdout_) {
    // Ends the output even when the flush fails. The flush brings out errors that buffered writes
    // have not shown yet.
    to_stdout_ = false;
    if (!Stream::Output().Flush()) return std::string();
    return std::nullopt;
  }
  const ReplaceResult result = platform_.CommitReplacement();
  // Cleared whatever the result, so that the destructor does not abandon a replacement that has
  // ended.
  replacing_ = false;
  return Failure(result);
}

void OutputFile::Abandon() {
  to_stdout_ = false;
  if (replacing_) platform_.AbandonReplacement();
  replacing_ = false;
}

std::optional<std::string> OutputFile::Failure(const ReplaceResult& result) {
  if (result.status == ReplaceResult::Status::kDone) return std::nullopt;
  replacing_ = false;  // a failed step ends the replacement
  // A system error number takes precedence over the status; the texts below serve refusals that
  // carry none.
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

std::optional<std::string> WriteOutput(Platform& platform, const std::string& path,
                                       std::string_view bytes, OutputNaming naming, Text text,
                                       std::span<const std::string> inputs) {
  OutputFile output(platform);
  // The tests are for the presence of a report, not its text, so the empty one of standard output
  // stops here too.
  if (auto failure = output.Begin(path, naming, text, inputs)) return failure;
  if (auto failure = output.Write(bytes)) return failure;
  return output.Commit();
}

std::string OutputKey(Platform& platform, const std::string& path) {
  // The directory by its device and inode, as a source is told by its own: one directory under
  // two spellings or at two places (a link, a bind mount) is one. A directory that is not there
  // yet (--output-dir makes it) by its absolute path, from the part of it that is.
  const PathSplit split = SplitPath(path);
  // A bare name lies in the current directory: "a.po" and "./a.po" both give a key such as
  // "5:77/a.po".
  const std::string dir = split.dir.empty() ? "." : std::string(split.dir);
  if (const std::optional<FileStatus> status = platform.StatusOf(dir)) {
    return std::to_string(status->identity.device) + ":" + std::to_string(status->identity.inode) +
           "/" + std::string(split.name);
  }
  return platform.ResolvedPath(path).value_or(path);
}

namespace {

std::string ChangedWhileRunning(const std::string& path) {
  return SystemFailure(path, "changed while this command ran: nothing written");
}

}  // namespace

std::optional<std::string> RewriteLock::Lock(const std::string& path) {
  if (held_) platform_.UnlockFile();
  held_ = false;
  const LockResult result = platform_.LockFile(path);
  switch (result.status) {
    case LockResult::Status::kHeld:
      held_ = true;
      identity_ = result.identity;
      return std::nullopt;
    // Success without a lock: held_ stays false, so CheckRead accepts whatever was read.
    case LockResult::Status::kNone:
      return std::nullopt;
    case LockResult::Status::kChanged:
      return ChangedWhileRunning(path);
    case LockResult::Status::kFailed:
      break;
  }
  return SystemFailure(path, "cannot lock", result.error);
}

std::optional<std::string> RewriteLock::CheckRead(const std::optional<FileIdentity>& read,
                                                  const std::string& path) const {
  if (!held_) return std::nullopt;
  // While a lock is held, a read without an identity counts as changed.
  if (read && read->device == identity_.device && read->inode == identity_.inode) {
    return std::nullopt;
  }
  return ChangedWhileRunning(path);
}

std::optional<std::string> MakeDirectory(Platform& platform, const std::string& dir) {
  // Parents come before children: "/a/b" makes "/a", then "/a/b". Searching from index 1 skips the
  // leading slash, which would give an empty first part.
  for (std::size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string part = dir.substr(0, end);
    if (const int error = platform.MakeDirectory(part); error != 0 && error != EEXIST) {
      return SystemFailure(part, "cannot make the directory", error);
    }
    if (end == std::string::npos) break;
  }
  int error = 0;
  // EEXIST was accepted above for anything standing at the name, so the result is checked to be a
  // directory.
  const std::optional<FileStatus> status = platform.StatusOf(dir, &error);
  if (!status) return SystemFailure(dir, "cannot make the directory", error);
  if (status->kind != FileKind::kDirectory) {
    return SystemFailure(dir, "cannot make the directory", ENOTDIR);
  }
  return std::nullopt;
}

}  // namespace mivota::tool
