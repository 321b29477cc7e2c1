#!/usr/bin/env bash
# The whole test suite again, with every binary (the compiler, the tools and the tests) built under
# AddressSanitizer and UndefinedBehaviorSanitizer. A finding stops the binary (no recovery) with
# exit status 86, which every test that looks at an exit status notices.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install-deps

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan -j "$(nproc)"
bash .ci/skips.sh build/asan
