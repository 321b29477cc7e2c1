#!/usr/bin/env bash
# The reader's portable branches, the code that machines without SSE2 run: one build with the
# macro undefined (clang refuses -mno-sse2 on this code), in a directory of its own, and there
# the tests of the source reader and the text utilities and the replay of the saved fuzz inputs.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake -S . -B build/portable -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_CXX_FLAGS=-U__SSE2__ -DMIVOTA_WERROR=ON -DMIVOTA_BUILD_BENCH=OFF >/dev/null
cmake --build build/portable -j "$(nproc)" --target mivota_tests

# Every suite of those test files, also one that is added later.
suites=$(grep -ho '^TEST[_FP]*( *[A-Za-z0-9_]*' tests/source/*_test.cpp tests/textutil/*_test.cpp \
  tests/fuzz/*_test.cpp | sed 's/.*( *//' | sort -u)
filter=$(for suite in $suites; do printf '%s.*:*/%s.*:' "$suite" "$suite"; done)
build/portable/tests/mivota_tests --gtest_brief=1 --gtest_filter="${filter%:}"
