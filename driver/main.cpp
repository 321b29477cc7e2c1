// mivotac: compiles language sources into language files.
#include "driver/compiler.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  mivota::PosixPlatform platform;
  return mivota::RunCompiler(argc, argv, platform);
}
