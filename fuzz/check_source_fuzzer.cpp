// libFuzzer target: one source checked as `mivota check` checks it (fuzz/check_source_check.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/check_source_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem =
      mivota::fuzz::CheckCheckSource({reinterpret_cast<const char*>(data), size});
  if (!problem.empty()) {
    std::fprintf(stderr, "check_source: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
