// libFuzzer target: one source image compiled in memory, end to end (fuzz/compile_source_check.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/compile_source_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem =
      mivota::fuzz::CheckCompileSource({reinterpret_cast<const char*>(data), size});
  if (!problem.empty()) {
    std::fprintf(stderr, "compile_source: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
