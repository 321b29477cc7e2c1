// Where the mivota commands write: a file replaced all or nothing through the compiler's own
// replacement code, standard output for "-", and the directory of `--output-dir`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace mivota::tool {

// Writes `bytes` to `path`, "-" being standard output. A file is replaced all or nothing: a
// previous file of that name keeps its bytes unless every byte was written. On failure returns
// the report for standard error.
std::optional<std::string> WriteOutput(Platform& platform, const std::string& path,
                                       std::string_view bytes);

// Makes the directory `dir` and those above it that are missing; on failure returns the report.
std::optional<std::string> MakeDirectory(const std::string& dir);

}  // namespace mivota::tool
