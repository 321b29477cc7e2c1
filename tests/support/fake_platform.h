// Test support: a Platform held in memory, to drive the compiler and the commands in process. It
// has files (and links between them), directories, FIFOs, standard input, a listing that works as
// the system's does, the console lines and standard streams the run writes, a record of the calls
// it gets, and knobs that make a source's reads, an output's replacement, a directory or a
// standard stream fail. It holds the compiler to the contract of the seam: a replacement begun
// before the bytes come, one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace mivota::test {

class FakePlatform final : public Platform {
 public:
  struct File {
    std::string bytes;
    std::uint64_t inode = 0;  // files with one inode are links to one another
    bool openable = true;     // false: no regular file that may be read (a directory, a FIFO, ...)
    std::optional<std::size_t> fail_read_after =
        std::nullopt;                    // the read past this many bytes fails
    FileKind kind = FileKind::kRegular;  // a kFifo or kCharDevice is read as a stream
  };

  // How the replacement of one output goes.
  struct OutputKnobs {
    bool refuse = false;         // BeginReplace refuses what stands at the name
    bool refuse_create = false;  // the first write finds that the new file cannot be made
    std::optional<std::size_t> fail_write_after =
        std::nullopt;          // a write fails once this many bytes went out
    bool fail_commit = false;  // every byte is written, the naming fails
  };

  // A file of its own at `path` ("dir/name" or "name"), or the same file once more.
  File& AddFile(const std::string& path, std::string bytes);
  // A hard link: `path` is the file `target`.
  void AddLink(const std::string& path, const std::string& target);
  OutputKnobs& Output(const std::string& path) { return outputs_[path]; }
  // A directory at `path` (without the final "/"); the working directory is always one, and so
  // is every directory that a file's path names.
  void AddDirectory(const std::string& path) { directories_.insert(path); }
  // MakeDirectory of `path` fails with `error`.
  void FailDirectory(const std::string& path, int error) { directory_errors_[path] = error; }
  // What standard input holds.
  void SetStandardInput(std::string bytes) { standard_input_ = std::move(bytes); }
  // Every write to the standard stream fails with `error` once `after` bytes went to it.
  void FailStandard(StandardStream stream, int error, std::size_t after = 0) {
    standard_faults_[stream == StandardStream::kOutput] = {error, after};
  }
  // OpenScratchFile fails with `error`, or the scratch files it makes fail every write and read
  // with `error` once `after` bytes were written to them.
  void FailScratch(int error, std::optional<std::size_t> after = std::nullopt) {
    scratch_fault_ = {error, after};
  }
  // What went to standard output and standard error.
  const std::string& standard_output() const { return standard_output_; }
  const std::string& standard_error() const { return standard_error_; }

  // The bytes at `path`, or nothing.
  std::optional<std::string> Bytes(const std::string& path) const;
  // The paths of every file, in byte order.
  std::vector<std::string> Paths() const;
  // Every console line, each ended by CR LF, as the run wrote them.
  const std::string& console() const { return console_; }
  // The calls, in order: "list DIR PATTERN", "open PATH", "begin PATH", "write N", "commit",
  // "abandon", "stream PATH", "mkdir PATH", "lock PATH", "unlock", "scratch".
  const std::vector<std::string>& calls() const { return calls_; }

  std::vector<std::string> ListMatches(const std::string& dir, std::string_view pattern) override;
  std::optional<OpenedSource> OpenSource(const std::string& path, int* error = nullptr) override;
  bool IsSameFile(const std::string& path, const FileIdentity& identity) override;
  ReplaceResult BeginReplace(const std::string& dir, const std::string& name,
                             const FileIdentity& keep) override;
  ReplaceResult WriteReplacement(std::span<const std::uint8_t> bytes) override;
  ReplaceResult CommitReplacement() override;
  void AbandonReplacement() override;
  void WriteLine(std::span<const ConsoleText> pieces) override;
  void WriteOutOfMemory() override;
  std::unique_ptr<ByteSource> OpenStream(const std::string& path, int* error) override;
  std::unique_ptr<ByteSource> OpenStandardInput() override;
  std::optional<FileStatus> StatusOf(const std::string& path, int* error = nullptr) override;
  int MakeDirectory(const std::string& path) override;
  std::string WorkingDirectory() override { return "/fake"; }
  std::optional<std::string> ResolvedPath(const std::string& path) override;
  ReplaceResult BeginReplacePath(const std::string& path, OutputNaming naming,
                                 const FileIdentity* keep) override;
  LockResult LockFile(const std::string& path) override;
  void UnlockFile() override;
  int WriteStandard(StandardStream stream, std::string_view bytes) override;
  std::optional<TerminalKind> StandardTerminal(StandardStream) override { return std::nullopt; }
  std::unique_ptr<ScratchFile> OpenScratchFile(int* error) override;

 private:
  static constexpr std::uint64_t kDevice = 1;

  // Ends the replacement in progress with `result`.
  ReplaceResult End(ReplaceResult result);
  bool IsDirectory(const std::string& path) const;
  // Begins the replacement of `path` once what stands there was judged.
  ReplaceResult Begin(const std::string& path);

  std::map<std::string, File> files_;
  std::map<std::string, OutputKnobs> outputs_;
  std::uint64_t next_inode_ = 1;
  std::set<std::string> directories_;
  std::map<std::string, int> directory_errors_;
  std::string standard_input_;
  struct StandardFault {
    int error = 0;
    std::size_t after = 0;
  };
  StandardFault standard_faults_[2];  // [1] standard output, [0] standard error
  std::string standard_output_;
  std::string standard_error_;
  std::string console_;
  std::vector<std::string> calls_;
  bool locked_ = false;
  struct ScratchFault {
    int error = 0;
    std::optional<std::size_t> after;
  };
  ScratchFault scratch_fault_;

  // The replacement in progress.
  std::optional<std::string> replacing_;  // its path
  std::string new_bytes_;
  bool created_ = false;
};

}  // namespace mivota::test
