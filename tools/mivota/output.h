// Where the mivota commands write: a file replaced all or nothing through the compiler's own
// replacement code, standard output for "-", and the directory of `--output-dir`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_replacement.h"

namespace mivota::tool {

// Writes `bytes` to `path`, "-" being standard output, through the compiler's replacement code:
// a file is replaced all or nothing (a previous file of that name keeps its bytes unless every
// byte was written), and `naming` says what is done with what stands there (a name the command
// derived, or one the user gave with -o, which may be a FIFO or a device written directly). On
// failure returns the report for standard error.
std::optional<std::string> WriteOutput(const std::string& path, std::string_view bytes,
                                       FileReplacement::Naming naming);

// The same key for two paths of one file to be written (links and "." and ".." of its directory
// resolved as far as they exist), for finding outputs that would replace one another.
std::string OutputKey(const std::string& path);

// Makes the directory `dir` and those above it that are missing; on failure returns the report.
std::optional<std::string> MakeDirectory(const std::string& dir);

}  // namespace mivota::tool
