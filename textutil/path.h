// The split of a path into its directory and its name: pure text, no look at a file system.
#pragma once

#include <string_view>

namespace mivota {

// `dir` is everything up to and including the last "/" of the path ("" when it has none) and
// `name` the rest, so that `dir` + `name` is the path again. "\" and ":" are ordinary name bytes;
// a path that ends in "/" has an empty name. Both view the bytes of the path.
struct PathSplit {
  std::string_view dir;
  std::string_view name;
};

PathSplit SplitPath(std::string_view path);

}  // namespace mivota
