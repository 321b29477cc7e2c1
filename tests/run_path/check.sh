#!/usr/bin/env bash
# No program or library of the project takes a library from the directory it is started in.
#
#   check.sh PROGRAM... [-- FILE...]
#
# The dynamic loader reads an empty entry of a run path (RUNPATH or RPATH) as the working
# directory, and a relative one from there: a `libc.so.6` that lies among the sources would be
# loaded into the compiler. Every PROGRAM and FILE (ELF executables and shared libraries) may
# therefore hold in its run path only absolute directories and ones under $ORIGIN, the directory
# of the file itself. Every PROGRAM is also run without arguments twice, in an empty directory and
# in one that holds a bogus file under the name of every library the programs need: both runs must
# print the same bytes and end with the same status.
set -euo pipefail

programs=()
files=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  programs+=("$1")
  shift
done
[ $# -gt 0 ] && shift
files=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  echo "usage: check.sh PROGRAM... [-- FILE...]" >&2
  exit 2
fi
command -v readelf >/dev/null || { echo "readelf (binutils) is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty" "$work/bogus"
failed=0

for file in "${programs[@]}" "${files[@]}"; do
  if ! readelf -h "$file" >/dev/null 2>&1; then
    echo "$file: no ELF file"
    failed=1
    continue
  fi
  dynamic=$(readelf -d "$file")
  while IFS= read -r path; do
    rest="$path:"
    while [ -n "$rest" ]; do
      entry=${rest%%:*}
      rest=${rest#*:}
      case "$entry" in
        /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) continue ;;
      esac
      echo "$file: the run path [$path] names the working directory (an empty or relative entry)"
      failed=1
      break
    done
  done < <(sed -n 's/.*Library r\(un\)\{0,1\}path: \[\(.*\)\]$/\2/p' <<<"$dynamic")
  sed -n 's/.*Shared library: \[\(.*\)\]$/\1/p' <<<"$dynamic" >>"$work/needed"
done

# The C library, the C++ runtime and the reader library whether or not a program needs them now.
printf '%s\n' libc.so.6 libm.so.6 libgcc_s.so.1 libstdc++.so.6 libmivota_langfile.so.1 \
  >>"$work/needed"
sort -u "$work/needed" | while IFS= read -r library; do
  printf 'not a library\n' >"$work/bogus/$library"
done

for program in "${programs[@]}"; do
  for dir in empty bogus; do
    status=0
    (cd "$work/$dir" && "$program" >"$work/$dir.out" 2>"$work/$dir.err" </dev/null) || status=$?
    echo "$status" >"$work/$dir.status"
  done
  for stream in out err status; do
    if ! cmp -s "$work/empty.$stream" "$work/bogus.$stream"; then
      echo "$program: started beside bogus libraries, its $stream differs:"
      diff "$work/empty.$stream" "$work/bogus.$stream" | head -n 10 || true
      failed=1
    fi
  done
done

[ "$failed" = 0 ] && echo "run paths: nothing from the working directory (${#programs[@]} programs run, $((${#programs[@]} + ${#files[@]})) files read)"
exit "$failed"
