// mivota_replace_probe: replaces one file in pieces, as the companion tool will, so that the
// tests can run each case of the replacement as another user, under limits and with faults.
//
//   mivota_replace_probe derived|named|new PATH [--piece N] [--abandon] [--keep FILE]
//                        [--appears FILE]
//
// Reads all of standard input, begins the replacement of PATH (a derived name, a path the user
// named, or a new file the user named), writes what it read in pieces of N bytes (all at once
// without --piece), then commits, or abandons with --abandon. --keep names a file that must not
// be replaced; --appears one that another program makes ("newcomer") right before the commit,
// as if while the bytes were written. One line on
// standard error says what became of it:
//   "replaced N bytes", "written directly N bytes", "abandoned",
//   "begin STATUS KIND ERROR", "write STATUS WRITTEN ERROR", "commit STATUS WRITTEN ERROR"
// (ERROR the errno's name, or "-"). Exit status 0 after a commit or an abandon, 1 otherwise.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/file_replacement.h"

namespace {

using mivota::FileKind;
using mivota::FileReplacement;
using mivota::ReplaceResult;

const char* StatusName(ReplaceResult::Status status) {
  switch (status) {
    case ReplaceResult::Status::kDone:
      return "done";
    case ReplaceResult::Status::kSameFile:
      return "same-file";
    case ReplaceResult::Status::kNotCreated:
      return "not-created";
    case ReplaceResult::Status::kWriteFailed:
      return "write-failed";
    case ReplaceResult::Status::kFinishFailed:
      return "finish-failed";
  }
  return "?";
}

const char* KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kNothing:
      return "nothing";
    case FileKind::kRegular:
      return "regular";
    case FileKind::kSymlink:
      return "symlink";
    case FileKind::kDirectory:
      return "directory";
    case FileKind::kFifo:
      return "fifo";
    case FileKind::kCharDevice:
      return "char-device";
    case FileKind::kBlockDevice:
      return "block-device";
    case FileKind::kSocket:
      return "socket";
    case FileKind::kOther:
      return "other";
  }
  return "?";
}

std::string ErrorName(int error) {
  if (error == 0) return "-";
  const char* name = ::strerrorname_np(error);
  return name != nullptr ? name : std::to_string(error);
}

int Report(const std::string& line, int status) {
  std::cerr << line << "\n";
  return status;
}

int Usage() {
  return Report(
      "usage: mivota_replace_probe derived|named|new PATH [--piece N] [--abandon] [--keep FILE] "
      "[--appears FILE]",
      2);
}

}  // namespace

int main(int argc, char** argv) {
  ::alarm(30);  // a replacement that waits for ever ends the probe instead of the test run
  ::signal(SIGPIPE, SIG_IGN);
  if (argc < 3) return Usage();
  const std::string_view how = argv[1];
  if (how != "derived" && how != "named" && how != "new") return Usage();
  const std::string path = argv[2];
  std::size_t piece = 0;
  bool abandon = false;
  std::optional<mivota::FileIdentity> keep;
  const char* appears = nullptr;
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--piece" && i + 1 < argc) {
      piece = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--abandon") {
      abandon = true;
    } else if (arg == "--appears" && i + 1 < argc) {
      appears = argv[++i];
    } else if (arg == "--keep" && i + 1 < argc) {
      struct stat st;
      if (::stat(argv[++i], &st) != 0) return Report("cannot stat the file to keep", 2);
      keep = mivota::FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                                  static_cast<std::uint64_t>(st.st_ino)};
    } else {
      return Usage();
    }
  }
  const std::string bytes(std::istreambuf_iterator<char>(std::cin), {});

  FileReplacement replacement;
  const ReplaceResult begun = replacement.Begin(path,
                                                how == "named" ? FileReplacement::Naming::kUserNamed
                                                : how == "new" ? FileReplacement::Naming::kNew
                                                               : FileReplacement::Naming::kDerived,
                                                keep ? &*keep : nullptr);
  if (begun.status != ReplaceResult::Status::kDone) {
    return Report(std::string("begin ") + StatusName(begun.status) + " " + KindName(begun.found) +
                      " " + ErrorName(begun.error),
                  1);
  }
  const std::size_t step = piece == 0 ? std::max<std::size_t>(bytes.size(), 1) : piece;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    const std::string_view part = std::string_view(bytes).substr(at, step);
    const ReplaceResult written =
        replacement.Write({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()});
    if (written.status != ReplaceResult::Status::kDone) {
      return Report(std::string("write ") + StatusName(written.status) + " " +
                        std::to_string(written.written) + " " + ErrorName(written.error),
                    1);
    }
  }
  if (abandon) {
    replacement.Abandon();
    return Report("abandoned", 0);
  }
  if (appears != nullptr) {
    FILE* newcomer = std::fopen(appears, "wx");
    if (newcomer == nullptr || std::fputs("newcomer", newcomer) < 0 || std::fclose(newcomer) != 0) {
      return Report("cannot make the newcomer", 2);
    }
  }
  const bool direct = replacement.WritesDirectly();
  const ReplaceResult committed = replacement.Commit();
  if (committed.status != ReplaceResult::Status::kDone) {
    return Report(std::string("commit ") + StatusName(committed.status) + " " +
                      std::to_string(committed.written) + " " + ErrorName(committed.error),
                  1);
  }
  return Report(std::string(direct ? "written directly " : "replaced ") +
                    std::to_string(committed.written) + " bytes",
                0);
}
