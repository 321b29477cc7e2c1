#!/usr/bin/env bash
# Runs every libFuzzer target (fuzz/<target>_fuzzer.cpp) twice, starting from its seeds in
# fuzz/corpus/<target>/ and its saved findings in fuzz/regressions/<target>/: a short run of
# FUZZ_SECONDS (default 60) with libFuzzer's default length limit, then, on the corpus it grew, a
# long run of FUZZ_LONG_SECONDS (default 120) whose -max_len reaches the largest valid input
# (130,078 bytes for a language file, 300 KB for sources and PO files). FUZZ_JOBS targets (default
# 2, one per core of CI) are fuzzed at once. Any finding fails the check; the input that caused it
# is printed whole so that it can be saved under fuzz/regressions/<target>/ and replayed by the
# tests.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install-deps

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

seconds=${FUZZ_SECONDS:-60}
long_seconds=${FUZZ_LONG_SECONDS:-120}
jobs=${FUZZ_JOBS:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Fuzzes one target, short and long; a finding leaves $work/<target>.failed.
fuzz_target() {
  local target=$1 dict=fuzz/language_file.dict max_len=130078
  # Targets that read sources or PO files; the others read language files.
  case "$target" in
    compile_source | check_source) dict=fuzz/source.dict max_len=307200 ;;
    po_read | po_import | convert) max_len=307200 ;;
  esac
  # The language server's framing and dispatch: a short fixed time, sessions of a few messages.
  local short=$seconds long=$long_seconds
  [ "$target" = lsp_framing ] && short=30 long=30 max_len=16384
  [ -f "fuzz/$target.dict" ] && dict="fuzz/$target.dict"
  # The fuzzer adds what it finds to a working copy, never to the tree.
  mkdir -p "$work/$target" "$work/$target-artifacts"
  cp "fuzz/corpus/$target/"* "$work/$target/"
  if [ -d "fuzz/regressions/$target" ]; then
    find "fuzz/regressions/$target" -type f ! -name '.*' -exec cp {} "$work/$target/" \;
  fi
  local run length time
  for run in short long; do
    length=() time=$short
    [ "$run" = long ] && length=(-max_len="$max_len") time=$long
    if ! "build/fuzz/fuzz/${target}_fuzzer" -max_total_time="$time" "${length[@]}" \
        -dict="$dict" -print_final_stats=1 -artifact_prefix="$work/$target-artifacts/" \
        "$work/$target" 2>"$work/$target-$run.log"; then
      touch "$work/$target.failed"
      return
    fi
  done
}

targets=()
for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
echo "== fuzzing ${targets[*]}: ${seconds}s, then ${long_seconds}s with long inputs, $jobs at once"
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_target "$target" &
  running=$((running + 1))
done
wait || true

failed=0
for target in "${targets[@]}"; do
  for run in short long; do
    log="$work/$target-$run.log"
    [ -f "$log" ] || continue
    echo "== $target, $run run"
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done )' "$log" || true
  done
  if [ -e "$work/$target.failed" ]; then
    failed=1
    tail -n 60 "$(ls -t "$work/$target"-*.log | head -n 1)"
    for artifact in "$work/$target-artifacts"/*; do
      [ -e "$artifact" ] || continue
      size=$(wc -c <"$artifact")
      # Whole, so that it can be saved from the log: in hex up to 16 KiB, else gzipped in base64
      # (a pipe into head would end od early and, under pipefail, this script with it).
      if [ "$size" -le 16384 ]; then
        echo "== finding of $target: $(basename "$artifact"), $size bytes"
        od -A d -t x1z -v "$artifact"
      else
        echo "== finding of $target: $(basename "$artifact"), $size bytes, gzipped in base64"
        gzip -c "$artifact" | base64 -w 100
      fi
    done
  fi
done
exit "$failed"
