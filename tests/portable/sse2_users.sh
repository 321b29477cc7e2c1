#!/usr/bin/env bash
# The portable test binary rebuilds source/fast_paths.cpp alone without SSE2: it covers the
# portable branches only while that is the one file of the project that asks for __SSE2__.
#
#   sse2_users.sh SOURCE_DIR
set -euo pipefail
cd "$1"
found=$(grep -rl --include='*.cpp' --include='*.h' --include='*.c' -e __SSE2__ -e 'mmintrin\.h' \
  driver include langdata platform source textutil tools | LC_ALL=C sort || true)
if [ "$found" != source/fast_paths.cpp ]; then
  echo "files that ask for SSE2, where the portable tests expect source/fast_paths.cpp alone:"
  echo "$found"
  exit 1
fi
