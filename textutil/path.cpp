/*
 * Cuts a path after its last slash into two views, copying no bytes.
 */
#include "textutil/path.h"

namespace mivota {

PathSplit SplitPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_at = slash == std::string_view::npos ? 0 : slash + 1;
  return {path.substr(0, name_at), path.substr(name_at)};
}

}  // namespace mivota
