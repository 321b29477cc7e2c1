// libFuzzer target: bytes converted both ways as `mivota convert` does (fuzz/convert_check.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/convert_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem =
      mivota::fuzz::CheckConvert({reinterpret_cast<const char*>(data), size});
  if (!problem.empty()) {
    std::fprintf(stderr, "convert: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
