// mivotac: compiles language sources into language files.
#include <unistd.h>

#include <new>

#include "driver/compiler.h"
#include "platform/posix_platform.h"

namespace {

mivota::PosixPlatform* platform_of_run = nullptr;

// Exhausted memory, wherever an allocation fails, before the first line too: operator new calls
// this instead of throwing (an exception object could need memory itself). The report needs none;
// besides main, this is the one place that ends the process.
[[noreturn]] void OnExhaustedMemory() {
  platform_of_run->WriteOutOfMemory();
  ::_exit(mivota::kExitOutOfMemory);
}

}  // namespace

int main(int argc, char** argv) {
  mivota::PosixPlatform platform;  // allocates nothing
  platform_of_run = &platform;
  std::set_new_handler(OnExhaustedMemory);
  return mivota::RunCompiler(mivota::Arguments(argc, argv), platform);
}
