#!/usr/bin/env bash
# Runs every libFuzzer target (fuzz/<target>_fuzzer.cpp) for a bounded time, FUZZ_SECONDS each
# (default 60), starting from its seeds in fuzz/corpus/<target>/ and its saved findings in
# fuzz/regressions/<target>/. Any finding fails the check; the input that caused it is printed in
# hex so that it can be saved under fuzz/regressions/<target>/ and replayed by the tests.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/need-clang.sh

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

seconds=${FUZZ_SECONDS:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  # compile_source reads language sources; the other targets read language files.
  dict=fuzz/language_file.dict
  [ "$target" = compile_source ] && dict=fuzz/source.dict
  [ -f "fuzz/$target.dict" ] && dict="fuzz/$target.dict"
  # The fuzzer adds what it finds to a working copy, never to the tree.
  mkdir -p "$work/$target" "$work/$target-artifacts"
  cp "$seeds"* "$work/$target/"
  if [ -d "fuzz/regressions/$target" ]; then
    find "fuzz/regressions/$target" -type f ! -name '.*' -exec cp {} "$work/$target/" \;
  fi
  echo "== fuzzing $target for ${seconds}s"
  if ! "build/fuzz/fuzz/${target}_fuzzer" -max_total_time="$seconds" -dict="$dict" \
      -print_final_stats=1 -artifact_prefix="$work/$target-artifacts/" "$work/$target" \
      2>"$work/$target.log"; then
    tail -n 60 "$work/$target.log"
    for artifact in "$work/$target-artifacts"/*; do
      [ -e "$artifact" ] || continue
      echo "== finding of $target: $(basename "$artifact")"
      od -A d -t x1z -v "$artifact" | head -n 64
    done
    failed=1
  else
    grep -E '^(stat::number_of_executed_units|Done )' "$work/$target.log" || true
  fi
done
exit "$failed"
