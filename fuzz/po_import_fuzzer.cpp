// libFuzzer target: any bytes imported as the PO file of a translation
// (fuzz/po_import_check.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/po_import_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem =
      mivota::fuzz::CheckPoImport({reinterpret_cast<const char*>(data), size});
  if (!problem.empty()) {
    std::fprintf(stderr, "po_import: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
