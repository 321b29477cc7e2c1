// libFuzzer target: arbitrary bytes read as a language file (fuzz/read_language_file_check.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/read_language_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = mivota::fuzz::CheckReadLanguageFile({data, size});
  if (!problem.empty()) {
    std::fprintf(stderr, "read_language_file: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
