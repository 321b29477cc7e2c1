// libFuzzer target: a language file dumped and compiled again (fuzz/dump_round_trip_check.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/dump_round_trip_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = mivota::fuzz::CheckDumpRoundTrip({data, size});
  if (!problem.empty()) {
    std::fprintf(stderr, "dump_round_trip: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
