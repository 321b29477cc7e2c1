#include "tools/mivota/output.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "textutil/path.h"
#include "tools/mivota/report.h"

namespace mivota::tool {

std::optional<std::string> WriteOutput(const std::string& path, std::string_view bytes,
                                       FileReplacement::Naming naming) {
  if (path == "-") {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
      return SystemFailure("standard output", "cannot write", errno);
    }
    return std::nullopt;
  }
  if (SplitPath(path).name.empty()) return SystemFailure(path, "cannot write", EISDIR);
  const auto* image = reinterpret_cast<const std::uint8_t*>(bytes.data());
  FileReplacement output;
  ReplaceResult result = output.Begin(path, naming);
  if (result.status == ReplaceResult::Status::kDone) result = output.Write({image, bytes.size()});
  if (result.status == ReplaceResult::Status::kDone) result = output.Commit();
  if (result.status == ReplaceResult::Status::kDone) return std::nullopt;
  if (result.error != 0) return SystemFailure(path, "cannot write", result.error);
  return OfFile(path, Severity::kError,
                "cannot be replaced: it is no regular file that may be written");
}

std::string OutputKey(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path key = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : key.string();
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
