#!/usr/bin/env bash
# The installed package: build and install the project into a temporary prefix (static, then
# shared), build tests/consumer against it with find_package(Mivota), and check what its C++ and
# C programs read from a language file that mivotac wrote.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'LANGID: "eng"\r\nPROGNAME: "edit"\r\n1: "Yes"\r\n1+ "yn"\r\n3: "Cancel"\r\n' >"$work/ENGLISH.TXT"
expected='EDIT.ENG count 2 entries 2
string 1: "Yes" key "YN"'

for shared in OFF ON; do
  echo "-- BUILD_SHARED_LIBS=$shared"
  cmake -S "$root" -B "$work/build-$shared" -DCMAKE_BUILD_TYPE=Release -DMIVOTA_WERROR=ON \
    -DMIVOTA_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=$shared >/dev/null
  cmake --build "$work/build-$shared" -j 8 >/dev/null
  cmake --install "$work/build-$shared" --prefix "$work/prefix-$shared" >/dev/null
  cmake -S "$root/tests/consumer" -B "$work/consumer-$shared" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$work/prefix-$shared" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" \
    -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
  cmake --build "$work/consumer-$shared" >/dev/null

  (cd "$work" && "$work/prefix-$shared/bin/mivotac" ENGLISH.TXT >/dev/null)
  head -c 90 "$work/EDIT.ENG" >"$work/CUT.ENG"
  export LD_LIBRARY_PATH="$work/prefix-$shared/lib:${LD_LIBRARY_PATH:-}"
  for program in consumer_cpp consumer_c; do
    actual=$("$work/consumer-$shared/$program" "$work/EDIT.ENG" 1)
    if [ "$actual" != "$expected" ]; then
      echo "$program read:"; echo "$actual"; echo "expected:"; echo "$expected"; exit 1
    fi
    status=0
    actual=$("$work/consumer-$shared/$program" "$work/CUT.ENG" 1) || status=$?
    if [ "$status" != 1 ] || [ "$actual" != "error 9 at byte 87: index entry 1: with its Length 6 the index and texts need 100 bytes, the file has 90" ]; then
      echo "$program on a cut file (status $status): $actual"; exit 1
    fi
  done
  rm -f "$work/EDIT.ENG" "$work/CUT.ENG"
done
echo "consumer: C++ and C read the installed package, static and shared"
