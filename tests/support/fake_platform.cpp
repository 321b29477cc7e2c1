/*
 * Answers platform calls from maps in memory, so a run touches no real file system and its effects
 * can be read back afterwards. `files_` is the shared state: listing, opening, status and locking
 * look paths up there, and directories are either added by hand or implied by the paths of files.
 * A replacement runs through Begin, WriteReplacement and then CommitReplacement or
 * AbandonReplacement; the bytes gather in `new_bytes_` and reach `files_` at the commit. End
 * clears that state on success and failure alike. Opened sources read from their own copy of the
 * bytes, so a later replacement does not change what they return.
 */
#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>

#include "platform/wildcard.h"

namespace mivota::test {
namespace {

using Status = ReplaceResult::Status;

// A source that hands out its bytes in reads as large as asked, and fails the read past
// `fail_after` bytes.
class FakeSource final : public ByteSource {
 public:
  FakeSource(std::string bytes, std::optional<std::size_t> fail_after)
      : bytes_(std::move(bytes)), fail_after_(fail_after) {}
  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    // Equality is enough because the cap below stops `at_` exactly at the limit. With 10 bytes and
    // a limit of 4, a read of 8 returns 4 bytes and the next one fails. A limit equal to the
    // length makes the read that would report the end fail; a larger one is not reached.
    if (fail_after_ && at_ == *fail_after_) {
      errno = EIO;
      return std::nullopt;
    }
    // At the end of the bytes this is 0, which the caller sees as the end and not as an error.
    std::size_t n = std::min(size, bytes_.size() - at_);
    if (fail_after_) n = std::min(n, *fail_after_ - at_);
    bytes_.copy(buffer, n, at_);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::optional<std::size_t> fail_after_;
  std::size_t at_ = 0;
};

}  // namespace

FakePlatform::File& FakePlatform::AddFile(const std::string& path, std::string bytes) {
  File& file = files_[path];
  // A fresh File also resets the knobs and takes a new inode, so a link made to the old file keeps
  // the old bytes and identity. Set knobs through the returned reference after this call; map
  // nodes do not move, so it stays valid when other files are added.
  file = File{std::move(bytes), next_inode_++};
  return file;
}

void FakePlatform::AddLink(const std::string& path, const std::string& target) {
  // The link is a copy that shares the inode, and the inode is what makes the two one file for
  // IsSameFile. The target must exist, since `at` throws otherwise.
  files_[path] = files_.at(target);
}

std::optional<std::string> FakePlatform::Bytes(const std::string& path) const {
  const auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return it->second.bytes;
}

std::vector<std::string> FakePlatform::Paths() const {
  std::vector<std::string> paths;
  for (const auto& [path, file] : files_) paths.push_back(path);
  return paths;
}

std::vector<std::string> FakePlatform::ListMatches(const std::string& dir,
                                                   std::string_view pattern) {
  calls_.push_back("list " + dir + " " + std::string(pattern));
  std::vector<std::string> names;  // the map's order is the byte order of the names
  for (const auto& [path, file] : files_) {
    // `dir` is a plain prefix, so it is empty or ends in "/". With "src/", the path "src/a.pas"
    // gives the name "a.pas", while "src/sub/b.pas" gives "sub/b.pas" and is dropped below for its
    // slash. An empty pattern matches nothing.
    if (!path.starts_with(dir)) continue;
    const std::string_view name = std::string_view(path).substr(dir.size());
    if (!pattern.empty() && name.find('/') == std::string_view::npos &&
        MatchesPattern(name, pattern)) {
      names.emplace_back(name);
    }
  }
  return names;
}

std::optional<OpenedSource> FakePlatform::OpenSource(const std::string& path, int* error) {
  calls_.push_back("open " + path);
  const auto it = files_.find(path);
  if (it == files_.end() || !it->second.openable) {
    // An error of 0 means that something stands at the path but is no regular file, as opposed to
    // a failed system call.
    if (error != nullptr) *error = it != files_.end() ? EACCES : IsDirectory(path) ? 0 : ENOENT;
    return std::nullopt;
  }
  const File& file = it->second;
  if (file.kind != FileKind::kRegular) {
    if (error != nullptr) *error = 0;
    return std::nullopt;
  }
  return OpenedSource{std::make_unique<FakeSource>(file.bytes, file.fail_read_after),
                      {kDevice, file.inode},
                      file.bytes.size()};
}

bool FakePlatform::IsSameFile(const std::string& path, const FileIdentity& identity) {
  const auto it = files_.find(path);
  // The device must match too: StatusOf gives directories another device, so the hash in a
  // directory's identity cannot pass for an inode.
  return it != files_.end() && identity.device == kDevice && it->second.inode == identity.inode;
}

ReplaceResult FakePlatform::BeginReplace(const std::string& dir, const std::string& name,
                                         const FileIdentity& keep) {
  const std::string path = dir + name;
  calls_.push_back("begin " + path);
  EXPECT_FALSE(replacing_.has_value()) << "a replacement began while another was in progress";
  const auto it = files_.find(path);
  const FileKind found = it == files_.end() ? FileKind::kNothing : it->second.kind;
  // Identity is judged before the knob, so an output that is also the file to keep reports
  // kSameFile even when it is set to refuse.
  if (IsSameFile(path, keep)) return {Status::kSameFile, 0, 0, found};
  if (outputs_[path].refuse) return {Status::kNotCreated, 0, EACCES, found};
  return Begin(path);
}

ReplaceResult FakePlatform::Begin(const std::string& path) {
  const auto it = files_.find(path);
  const FileKind found = it == files_.end() ? FileKind::kNothing : it->second.kind;
  // Nothing in `files_` changes here, so the old file can still be read until the commit.
  // `created_` stays false until a write gets past the creation knob.
  replacing_ = path;
  new_bytes_.clear();
  created_ = false;
  return {Status::kDone, 0, 0, found};
}

ReplaceResult FakePlatform::BeginReplacePath(const std::string& path, OutputNaming naming,
                                             const FileIdentity* keep) {
  calls_.push_back("begin " + path);
  EXPECT_FALSE(replacing_.has_value()) << "a replacement began while another was in progress";
  // The order of these checks decides which error wins: a directory at the path, a missing parent,
  // the file to keep, an existing regular file under kNew, then the refusal knob.
  if (IsDirectory(path)) return {Status::kNotCreated, 0, 0, FileKind::kDirectory};
  const auto it = files_.find(path);
  const FileKind found = it == files_.end() ? FileKind::kNothing : it->second.kind;
  const std::size_t slash = path.rfind('/');
  // For "out/a.txt" the parent "out" must be a directory. A bare name has no parent to check, and
  // "/a.txt" yields an empty parent, which IsDirectory accepts.
  if (slash != std::string::npos && !IsDirectory(path.substr(0, slash))) {
    return {Status::kNotCreated, 0, ENOENT, FileKind::kNothing};
  }
  if (keep != nullptr && IsSameFile(path, *keep)) return {Status::kSameFile, 0, 0, found};
  // A FIFO or a device at the path does not count as existing for kNew.
  if (naming == OutputNaming::kNew && it != files_.end() && found == FileKind::kRegular) {
    return {Status::kNotCreated, 0, EEXIST, found};
  }
  if (outputs_[path].refuse) return {Status::kNotCreated, 0, EACCES, found};
  return Begin(path);
}

ReplaceResult FakePlatform::WriteReplacement(std::span<const std::uint8_t> bytes) {
  calls_.push_back("write " + std::to_string(bytes.size()));
  if (!replacing_) {
    ADD_FAILURE() << "a write without a replacement begun";
    return {Status::kNotCreated, 0, EBADF};
  }
  const OutputKnobs& knobs = outputs_[*replacing_];
  // The first write is where creation can fail, even if it carries no bytes. End then closes the
  // replacement, so a further write or commit is reported as a test failure.
  if (!created_ && knobs.refuse_create) return End({Status::kNotCreated, 0, EACCES});
  created_ = true;
  std::size_t n = bytes.size();
  if (knobs.fail_write_after) {
    // With a limit of 10 and 8 bytes already gathered, a write of 5 takes 2 and then fails with a
    // count of 10. The inner minimum keeps the unsigned subtraction from wrapping.
    n = std::min(n, *knobs.fail_write_after - std::min(*knobs.fail_write_after, new_bytes_.size()));
  }
  new_bytes_.append(reinterpret_cast<const char*>(bytes.data()), n);
  // The count is read while the argument is built, before End clears `new_bytes_`.
  if (n < bytes.size()) return End({Status::kWriteFailed, new_bytes_.size(), EFBIG});
  return {Status::kDone, new_bytes_.size()};
}

ReplaceResult FakePlatform::CommitReplacement() {
  calls_.push_back("commit");
  if (!replacing_) {
    ADD_FAILURE() << "a commit without a replacement begun";
    return {Status::kNotCreated, 0, EBADF};
  }
  // An empty output may be committed without a write, so the creation knob has to be checked here
  // as well.
  if (outputs_[*replacing_].refuse_create && !created_) {
    return End({Status::kNotCreated, 0, EACCES});
  }
  // The old file stays in `files_` untouched, although the whole new content was taken.
  if (outputs_[*replacing_].fail_commit) {
    return End({Status::kFinishFailed, new_bytes_.size(), EPERM});
  }
  AddFile(*replacing_, new_bytes_);
  return End({Status::kDone, new_bytes_.size()});
}

void FakePlatform::AbandonReplacement() {
  calls_.push_back("abandon");
  // Harmless when nothing is in progress; the call is still recorded.
  End({});
}

ReplaceResult FakePlatform::End(ReplaceResult result) {
  replacing_.reset();
  new_bytes_.clear();
  created_ = false;
  return result;
}

void FakePlatform::WriteLine(std::span<const ConsoleText> pieces) {
  for (const ConsoleText& piece : pieces) console_ += piece.bytes;
  console_ += "\r\n";
}

void FakePlatform::WriteOutOfMemory() { console_ += "Runtime error 203\r\n"; }

std::unique_ptr<ByteSource> FakePlatform::OpenStream(const std::string& path, int* error) {
  calls_.push_back("stream " + path);
  const auto it = files_.find(path);
  // The kind of file is not checked, unlike in OpenSource, so FIFOs and character devices open
  // here.
  if (it == files_.end() || !it->second.openable) {
    if (error != nullptr) *error = it == files_.end() ? ENOENT : EACCES;
    return nullptr;
  }
  return std::make_unique<FakeSource>(it->second.bytes, it->second.fail_read_after);
}

std::unique_ptr<ByteSource> FakePlatform::OpenStandardInput() {
  // Each call starts again at the first byte, and no entry goes into `calls_`.
  return std::make_unique<FakeSource>(standard_input_, std::nullopt);
}

bool FakePlatform::IsDirectory(const std::string& path) const {
  std::string dir = path;
  while (dir.size() > 1 && dir.ends_with('/')) dir.pop_back();
  if (dir.empty() || dir == "." || dir == "/fake" || directories_.contains(dir)) return true;
  // Finds directories implied by files. The map is sorted, so if some path starts with "src/", the
  // first key not below "src/" does; "src.pas" sorts before it and cannot hide "src/a.pas".
  const auto after = files_.lower_bound(dir + "/");
  return after != files_.end() && after->first.starts_with(dir + "/");
}

std::optional<FileStatus> FakePlatform::StatusOf(const std::string& path, int* error) {
  if (const auto it = files_.find(path); it != files_.end()) {
    return FileStatus{it->second.kind, {kDevice, it->second.inode}};
  }
  // "." and the empty path both mean the working directory, so they hash to the same identity.
  if (IsDirectory(path)) {
    // A directory is told by its path; the inodes of files count up from 1.
    return FileStatus{FileKind::kDirectory,
                      {kDevice + 1, std::hash<std::string>{}(path == "." ? "" : path)}};
  }
  if (error != nullptr) *error = ENOENT;
  return std::nullopt;
}

int FakePlatform::MakeDirectory(const std::string& path) {
  calls_.push_back("mkdir " + path);
  // A planned error comes first, even for a directory that exists.
  if (const auto it = directory_errors_.find(path); it != directory_errors_.end()) {
    return it->second;
  }
  if (files_.contains(path) || IsDirectory(path)) return EEXIST;
  const std::size_t slash = path.rfind('/');
  // Just the direct parent is checked and no parents are made: "a/b" needs "a" to be there. A
  // slash at position 0 leaves no parent name to look up.
  if (slash != std::string::npos && slash != 0) {
    const std::string parent = path.substr(0, slash);
    if (files_.contains(parent)) return ENOTDIR;
    if (!IsDirectory(parent)) return ENOENT;
  }
  directories_.insert(path);
  return 0;
}

std::optional<std::string> FakePlatform::ResolvedPath(const std::string& path) {
  // Purely textual: "a/b" becomes "/fake/a/b", whether or not it exists, and ".." stays as it is.
  return path.starts_with('/') ? path : "/fake/" + path;
}

LockResult FakePlatform::LockFile(const std::string& path) {
  calls_.push_back("lock " + path);
  const auto it = files_.find(path);
  if (it == files_.end() || it->second.kind != FileKind::kRegular) return {};
  locked_ = true;
  return {LockResult::Status::kHeld, 0, {kDevice, it->second.inode}};
}

void FakePlatform::UnlockFile() {
  // Recorded only while a lock is held, so a repeated unlock leaves no second entry.
  if (locked_) calls_.push_back("unlock");
  locked_ = false;
}

int FakePlatform::WriteStandard(StandardStream stream, std::string_view bytes) {
  const bool output = stream == StandardStream::kOutput;
  std::string& to = output ? standard_output_ : standard_error_;
  const StandardFault& fault = standard_faults_[output];
  // With a limit of 10 and 8 bytes written, a write of 5 keeps 2 and returns the error; a write of
  // 2 fits exactly and succeeds.
  if (fault.error != 0 && to.size() + bytes.size() > fault.after) {
    to.append(bytes.substr(0, fault.after - std::min(fault.after, to.size())));
    return fault.error;
  }
  to.append(bytes);
  return 0;
}

namespace {

// A scratch file in memory, which fails as the fake's knob says.
class FakeScratchFile final : public ScratchFile {
 public:
  // A nonzero `error` needs `after`, which is dereferenced unchecked below. OpenScratchFile
  // ensures this by failing itself when no limit is set.
  FakeScratchFile(int error, std::optional<std::size_t> after) : error_(error), after_(after) {}

  int WriteAt(std::uint64_t offset, std::span<const std::byte> bytes) override {
    // The limit counts all bytes written, rewrites included, not the size of the file. A write
    // that would cross it is refused whole: at 90 of 100, 20 bytes fail but 10 pass, and from then
    // on reads fail too.
    if (error_ != 0 && written_ + bytes.size() > *after_) return error_;
    written_ += bytes.size();
    // Writing past the end fills the gap with zero bytes.
    if (bytes_.size() < offset + bytes.size()) bytes_.resize(offset + bytes.size());
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    return 0;
  }
  int ReadAt(std::uint64_t offset, std::span<std::byte> bytes) override {
    if (error_ != 0 && written_ >= *after_) return error_;
    // A read is all or nothing; one that reaches past the end copies no bytes.
    if (offset + bytes.size() > bytes_.size()) return EIO;
    const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
    std::copy(from, from + static_cast<std::ptrdiff_t>(bytes.size()), bytes.begin());
    return 0;
  }

 private:
  int error_;
  std::optional<std::size_t> after_;
  std::size_t written_ = 0;
  std::vector<std::byte> bytes_;
};

}  // namespace

std::unique_ptr<ScratchFile> FakePlatform::OpenScratchFile(int* error) {
  calls_.push_back("scratch");
  if (scratch_fault_.error != 0 && !scratch_fault_.after) {
    if (error != nullptr) *error = scratch_fault_.error;
    return nullptr;
  }
  return std::make_unique<FakeScratchFile>(scratch_fault_.error, scratch_fault_.after);
}

}  // namespace mivota::test
