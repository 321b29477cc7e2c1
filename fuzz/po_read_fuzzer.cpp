// libFuzzer target: any bytes read as a PO file, written and read again (fuzz/po_read_check.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/po_read_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem =
      mivota::fuzz::CheckPoRead({reinterpret_cast<const char*>(data), size});
  if (!problem.empty()) {
    std::fprintf(stderr, "po_read: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
