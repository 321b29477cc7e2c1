// The directory search: one listing when the search starts, sorted by bytes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix_platform.h"
#include "platform/wildcard.h"

namespace mivota {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool IsDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

}  // namespace

std::vector<std::string> PosixPlatform::ListMatches(const std::string& dir,
                                                    std::string_view pattern) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, DirCloser> listing(::opendir(dir.empty() ? "." : dir.c_str()));
  if (!listing || pattern.empty()) return names;

  if (!HasWildcards(pattern)) {
    // One name needs no listing of what may be a large directory, only a look-up in it.
    if (IsDotOrDotDot(pattern)) return names;
    const std::string name(pattern);
    struct stat st;
    if (::fstatat(::dirfd(listing.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      names.push_back(name);
      return names;
    }
    if (errno != EACCES) return names;
    // The directory can be listed but not searched: the listing decides.
  }

  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (!IsDotOrDotDot(name) && MatchesPattern(name, pattern)) names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace mivota
