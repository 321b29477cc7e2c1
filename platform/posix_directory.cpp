// The directory search: one listing when the search starts, sorted by bytes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "platform/posix_platform.h"
#include "platform/wildcard.h"

namespace mivota {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool IsDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

// Memory ran out outside operator new: reported as operator new reports it, by the new-handler
// (which ends the process), or by std::bad_alloc where none is installed.
[[noreturn]] void OutOfMemory() {
  if (const std::new_handler handler = std::get_new_handler()) handler();
  throw std::bad_alloc();
}

}  // namespace

std::vector<std::string> PosixPlatform::ListMatches(const std::string& dir,
                                                    std::string_view pattern) {
  std::vector<std::string> names;
  // The directory is opened once, and its sources and outputs are found from it, however long
  // the paths of the sources are.
  const int dir_fd = DirectoryFd(dir);
  if (dir_fd < 0 || pattern.empty()) return names;
  // Opened for reading as a listing is, so that a directory that cannot be listed finds nothing
  // (by its path: from the descriptor, a directory that cannot be searched could not be opened).
  const int listing_fd =
      ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return names;

  if (!HasWildcards(pattern)) {
    // One name needs no listing of what may be a large directory, only a look-up in it.
    const std::string name(pattern);
    struct stat st;
    const bool found =
        !IsDotOrDotDot(name) && ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (found || IsDotOrDotDot(name) || errno != EACCES) {
      ::close(listing_fd);
      if (found) names.push_back(name);
      return names;
    }
    // The directory can be listed but not searched: the listing decides.
  }

  std::unique_ptr<DIR, DirCloser> listing(::fdopendir(listing_fd));
  if (!listing) {
    const int error = errno;
    ::close(listing_fd);
    if (error == ENOMEM) OutOfMemory();
    return names;
  }
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (!IsDotOrDotDot(name) && MatchesPattern(name, pattern)) names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace mivota
