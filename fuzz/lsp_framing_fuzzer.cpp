// libFuzzer target: bytes served by the language server as a client's messages
// (fuzz/lsp_framing_check.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/lsp_framing_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem =
      mivota::fuzz::CheckLspFraming({reinterpret_cast<const char*>(data), size});
  if (!problem.empty()) {
    std::fprintf(stderr, "lsp_framing: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
