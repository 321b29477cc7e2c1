// The compiler run: banner, the search for sources, and the file cycle over them.
#pragma once

#include <string_view>
#include <vector>

#include "langdata/failure.h"
#include "langdata/record.h"
#include "platform/platform.h"

namespace mivota {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitOutOfMemory = 203;

// The arguments after the program name.
std::vector<std::string_view> Arguments(int argc, char** argv);

// Writes the language file of `record` as `dir` + `name`, refusing (in this order) a name that is
// no plain, visible file name, a path that names the file `source` just read, texts beyond the
// offset limit, and what stands at the name when it may not be replaced; nothing is created
// before a refusal.
[[nodiscard]] std::optional<Failure> WriteLanguageFile(
    Platform& platform, const LanguageRecord& record, const std::string& dir,
    const std::string& name, const FileIdentity& source, std::vector<std::uint8_t>& image);

// Compiles every source that the first argument matches and returns the exit status: 0 after the
// usage text or a run without error, 1 after the first error. Memory running out does not come
// back here: the new-handler that main installs reports it (Platform::WriteOutOfMemory) and ends
// the process with kExitOutOfMemory.
int RunCompiler(const std::vector<std::string_view>& args, Platform& platform);

}  // namespace mivota
