// A file put under its name all or nothing, in pieces, on a POSIX system: Begin looks at what
// stands at the name and decides, Write takes the bytes as they are produced, Commit gives the
// complete file its name, Abandon drops it. The compiler writes each language file through it,
// and so does the companion tool each file it writes.
//
// The new file is an unnamed file (O_TMPFILE) where the file system allows, named only once it
// is complete: linked straight to the name where nothing stood, else linked to a hidden
// temporary name and renamed over what stands there. Elsewhere it is made under a hidden
// temporary name (a dot, the name cut to fit NAME_MAX, a dot, 12 hex digits) and renamed. SIGINT,
// SIGTERM and SIGHUP are held from the moment the new file has a name until it has its final one
// (for a hidden name, from its creation on), so that a run they end leaves no new file behind. A
// file linked straight to its name has no other, and needs no hold: a run they end leaves it
// complete or not at all.
#pragma once

#include <limits.h>
#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/fd.h"
#include "platform/platform.h"

namespace mivota {

// The hidden temporary name that a new file stands under between its creation (or its link) and
// its rename, held in fixed room, so that the report of exhausted memory can remove it without
// allocating. `dir_fd` is -1 while there is none.
struct PendingName {
  int dir_fd = -1;
  char name[NAME_MAX + 1] = {};
};

// Removes the pending name, if there is one. Needs no memory and is async-signal-safe.
void DropPendingName(PendingName& pending);

class FileReplacement {
 public:
  // How the name came about (platform.h).
  using Naming = OutputNaming;

  FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  // Abandons a replacement in progress.
  ~FileReplacement();

  // Begins the replacement of `path` (its directory part is everything up to its last "/"; the
  // directory is opened here and held until the end). kSameFile when what stands there is the
  // file `keep` (links followed); kNotCreated, with the errno or with `found`, when it is
  // refused; else kDone. Nothing is created yet.
  ReplaceResult Begin(const std::string& path, Naming naming, const FileIdentity* keep = nullptr);
  // The same for a derived name in an open directory, which the caller keeps open until the end.
  ReplaceResult Begin(int dir_fd, const std::string& name, const FileIdentity* keep = nullptr);

  // Adds `bytes`. The first call makes the new file (kNotCreated when it cannot be made). Where
  // the file system has no unnamed files, the ending signals stay held from that call until the
  // commit or the abandon: a signal that comes while the caller waits for more input between
  // two writes ends the run only then, and leaves nothing behind.
  ReplaceResult Write(std::span<const std::uint8_t> bytes);
  // Gives the complete file its name (an empty one too), or closes what is written directly.
  ReplaceResult Commit();
  // Drops the new file and everything begun; nothing is left. (Bytes written directly to a FIFO
  // or device are gone already.)
  void Abandon();

  // Whether the replacement begun writes straight into what stands at the name.
  bool WritesDirectly() const { return direct_; }

  // Removes the temporary name of a replacement in progress, for the report of exhausted memory
  // after which the process ends. Needs no memory.
  void DropPendingName() { mivota::DropPendingName(pending_); }
  // The same for every replacement of the process (a program with several at once).
  static void DropEveryPendingName();

  // The signal mask of the process as it was before the first hold of any replacement: false
  // while none was held yet (the mask is then as it was).
  static bool MaskBeforeHolds(sigset_t& mask);

  // The mode new files get is learnt once per directory: forgets it, for a caller whose
  // directory descriptor now stands for another directory.
  void ForgetDirectory() { new_file_mode_.reset(); }

 private:
  // Holds the signals that end a run, for the moments in which a new file has a name that is not
  // yet its final one.
  class SignalHold {
   public:
    SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
    ~SignalHold();
    // Whether one of the held signals came and will end the run once it is let through.
    bool EndingSignalPending() const;

   private:
    sigset_t saved_;
  };

  // A step that failed, before the replacement is ended.
  struct Fault {
    ReplaceResult::Status status;
    int error;
  };

  ReplaceResult BeginAt(int dir_fd, const std::string& name, Naming naming,
                        const FileIdentity* keep, int links_left);
  ReplaceResult FollowLink(int dir_fd, const std::string& name, const FileIdentity* keep,
                           int links_left);
  ReplaceResult BeginNew(int dir_fd, const std::string& name, const FileIdentity* keep,
                         FileKind found);
  ReplaceResult BeginDirect(int dir_fd, const std::string& name, const FileIdentity* keep,
                            FileKind found);
  std::optional<Fault> Create();
  std::optional<Fault> CreateHidden();
  std::optional<Fault> NameUnnamed();
  std::optional<Fault> CopyToHidden();
  std::optional<Fault> RenamePending();
  // Ends the replacement in progress with `result`: the new file is dropped unless it has its
  // name, and everything it held is let go.
  ReplaceResult End(ReplaceResult result);
  ReplaceResult Failed(const Fault& fault) { return End({fault.status, written_, fault.error}); }
  ReplaceResult Refuse(FileKind found, int error) {
    return End({ReplaceResult::Status::kNotCreated, 0, error, found});
  }

  // The replacement in progress.
  bool begun_ = false;
  Fd owned_dir_;  // the directory when Begin opened it
  int dir_fd_ = -1;
  std::string name_;
  std::optional<mode_t> keep_mode_;  // of the regular file it replaces
  bool name_is_free_ = false;        // nothing stood at the name when it was looked at
  bool no_replace_ = false;          // Naming::kNew: the final step must find the name free
  bool direct_ = false;
  Fd file_;  // the new file, or what is written directly
  bool unnamed_ = false;
  std::size_t written_ = 0;
  std::optional<SignalHold> held_;

  // What was learnt, kept from one replacement to the next.
  int mode_dir_fd_ = -1;                 // the directory `new_file_mode_` belongs to
  std::optional<mode_t> new_file_mode_;  // the mode an unnamed file gets there, once seen
  bool link_by_descriptor_ = true;       // false once linkat(AT_EMPTY_PATH) was refused
  bool unnamed_files_ = true;            // false once a finished unnamed file could not be named
  PendingName pending_;

  // Every replacement of the process, linked without allocating, for DropEveryPendingName.
  FileReplacement* previous_ = nullptr;
  FileReplacement* next_ = nullptr;
};

}  // namespace mivota
