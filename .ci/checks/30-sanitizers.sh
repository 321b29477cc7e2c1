#!/usr/bin/env bash
# The whole test suite again, with every binary (the compiler, the tools and the tests) built under
# AddressSanitizer and UndefinedBehaviorSanitizer. A finding stops the binary (no recovery) with
# exit status 86, which every test that looks at an exit status notices.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v clang++ >/dev/null || need+=(clang)
compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.asan-x86_64.a' >/dev/null ||
  need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "== installing ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan -j "$(nproc)"
