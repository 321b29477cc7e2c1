#!/usr/bin/env bash
# The ways into the reader library and the commands, as a program outside the project takes them.
# The project is installed into a temporary prefix, static and then shared (the static one from
# build/dev, the tree of the README's test command, which CI has built before), and then:
#  - tests/consumer is built with find_package(Mivota); its C++ and C programs read a language
#    file that the exported Mivota::mivotac wrote, and a cut copy of it;
#  - tests/consumer/c-only, a project that enables C alone, builds the C program against the
#    same package with the C linker, and it reads the same;
#  - the C program is built again with nothing but `cc` and pkg-config (`--static` for the static
#    library), and reads the same;
#  - the example programs of docs/program-authors.md, C++ and C, are taken out of the page as
#    they stand there (the fenced blocks after a `<!-- ci: NAME -->` line, in README.md or
#    docs/*.md), built the same way, and run on the language file of the README's example
#    source, which the installed mivota and mivotac make; each must print the example output
#    that the page shows; the makefile of docs/build-systems.md, run as it stands there
#    with the installed mivota, builds the language files of its two UTF-8 sources with the
#    bytes mivotac writes for them converted, and again only the one whose source changed;
#  - the command blocks of the README's quick start run as pasted, one after the other;
#  - examples/cmake-consumer builds its language files with mivota_add_language_files()
#    against the static install and as a subproject (.ci/cmake-consumer.sh says what it checks);
#  - no file of the build tree, the install or the consumer takes a library from the working
#    directory (tests/run_path/check.sh); mivotac and mivota never load the reader library; the
#    shared library has its versioned SONAME, its links, and shows exactly the symbols listed in
#    tests/consumer/langfile.symbols.
# Last, tests/consumer is built with Mivota's tree as a subproject: it builds no test, benchmark
# or fuzzer of Mivota's, and its programs read the same.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
scripts/install-deps
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags="-Wall -Wextra -Werror"

printf 'LANGID: "eng"\r\nPROGNAME: "edit"\r\n1: "Yes"\r\n1+ "yn"\r\n3: "Cancel"\r\n' >"$work/ENGLISH.TXT"
expected='EDIT.ENG count 2 entries 2
string 1: "Yes" key "YN"'
cut_expected='error 9 at byte 87: index entry 1: with its Length 6 the index and texts need 100 bytes, the file has 90'

# The blocks of the README and the manual in docs/ marked for CI, each into a file of its name;
# a name marked twice is an error, as one block would silently replace the other.
readme=$work/readme
mkdir -p "$readme"
awk -v dir="$readme" '
  /^<!-- ci: [^ ]+ -->$/ {
    name = $3
    if (name in seen) { print FILENAME ": a second block marked for " name; bad = 1 }
    seen[name] = 1
    next
  }
  name != "" && !body && /^```/ { body = 1; next }
  body && /^```$/ { body = 0; name = ""; next }
  body { print > (dir "/" name) }
  END { exit bad }
' "$root/README.md" "$root"/docs/*.md
for file in ENGLISH.TXT GERMAN.TXT Makefile example.cpp example.c example.out; do
  [ -s "$readme/$file" ] || { echo "README and docs/: no block marked for $file"; exit 1; }
done

# Builds the example programs of docs/program-authors.md against the package in prefix $1
# (pkg-config flag $2) and checks what they print for the README's source, compiled as it says.
check_readme_examples() {
  local prefix=$1 static_flag=$2 program actual
  (cd "$readme" && rm -f EDIT.ENG SOURCE.TXT && cp ENGLISH.TXT SOURCE.TXT &&
    "$prefix/bin/mivota" convert --to-cp437 SOURCE.TXT -o SOURCE.TXT &&
    "$prefix/bin/mivotac" SOURCE.TXT >/dev/null && [ -f EDIT.ENG ]) ||
    { echo "the README's source does not compile"; exit 1; }
  # shellcheck disable=SC2046,SC2086
  c++ -std=c++20 $flags -o "$readme/example_cpp" "$readme/example.cpp" \
    $(pkg-config $static_flag --cflags --libs mivota-langfile)
  # shellcheck disable=SC2046,SC2086
  cc -std=c99 $flags -o "$readme/example_c" "$readme/example.c" \
    $(pkg-config $static_flag --cflags --libs mivota-langfile)
  for program in example_cpp example_c; do
    actual=$(cd "$readme" && LD_LIBRARY_PATH="$prefix/lib" "./$program" | cat -v)
    if [ "$actual" != "$(cat "$readme/example.out")" ]; then
      echo "docs/program-authors.md: $program printed:"; echo "$actual"; exit 1
    fi
  done

  # The makefile: the files of both sources, as mivotac writes them for the sources converted.
  (cd "$readme" && rm -rf lang ref && mkdir ref &&
    for source in ENGLISH.TXT GERMAN.TXT; do
      "$prefix/bin/mivota" convert --to-cp437 "$source" -o "ref/$source"
    done && cd ref && "$prefix/bin/mivotac" '*.TXT' >/dev/null) ||
    { echo "the sources of README.md and docs/build-systems.md do not compile"; exit 1; }
  make -s -C "$readme" MIVOTA="$prefix/bin/mivota" >/dev/null
  for file in EDIT.ENG EDIT.DEU; do
    cmp "$readme/ref/$file" "$readme/lang/$file" ||
      { echo "the makefile of docs/build-systems.md does not write the bytes of mivotac"; exit 1; }
  done
  make -q -C "$readme" MIVOTA="$prefix/bin/mivota" ||
    { echo "the makefile of docs/build-systems.md builds again without a change"; exit 1; }
  sleep 0.01
  touch "$readme/GERMAN.TXT"
  [ "$(make -n -C "$readme" MIVOTA=mivota | grep -c 'mivota compile')" = 1 ] &&
    make -n -C "$readme" MIVOTA=mivota | grep -- '--expect EDIT.DEU GERMAN.TXT$' >/dev/null ||
    { echo "the makefile of docs/build-systems.md does not build just the file of a changed source"; exit 1; }
}

# The command blocks of the README's quick start, run one after the other as a reader pastes
# them, with the installed commands of prefix $1, in a directory that holds the quick start's
# source as an editor saves it (UTF-8, LF).
run_quick_start() {
  local prefix=$1 dir=$work/quick-start
  rm -rf "$dir" && mkdir "$dir" && cp "$readme/ENGLISH.TXT" "$dir/"
  awk '/^## / { quick = ($0 == "## Quick start") } quick && /^    [^ ]/ { sub(/^    /, ""); print }' \
    "$root/README.md" >"$work/quick-start.sh"
  grep -q '^mivota ' "$work/quick-start.sh" || { echo "README: no commands in the quick start"; exit 1; }
  (cd "$dir" && PATH="$prefix/bin:$PATH" bash -e -x "$work/quick-start.sh") >"$work/quick-start.log" 2>&1 ||
    { echo "the README's quick start fails:"; cat "$work/quick-start.log"; exit 1; }
  [ -f "$dir/lang/EDIT.ENG" ] && [ -f "$dir/EDIT.DEU" ] ||
    { echo "the README's quick start writes no lang/EDIT.ENG and EDIT.DEU"; exit 1; }
}

# Compiles ENGLISH.TXT with the mivotac named in the commands.txt of consumer build $1, and cuts
# a copy of its output short.
compile_with() {
  local mivotac
  mivotac=$(sed -n 1p "$1/commands.txt")
  rm -f "$work/EDIT.ENG" "$work/CUT.ENG"
  (cd "$work" && "$mivotac" ENGLISH.TXT >/dev/null)
  head -c 90 "$work/EDIT.ENG" >"$work/CUT.ENG"
}

# Checks what the reader program $1 prints for EDIT.ENG and CUT.ENG.
check_reader() {
  local program=$1 actual status
  actual=$("$program" "$work/EDIT.ENG" 1)
  if [ "$actual" != "$expected" ]; then
    echo "$program read:"; echo "$actual"; echo "expected:"; echo "$expected"; exit 1
  fi
  status=0
  actual=$("$program" "$work/CUT.ENG" 1) || status=$?
  if [ "$status" != 1 ] || [ "$actual" != "$cut_expected" ]; then
    echo "$program on a cut file (status $status): $actual"; exit 1
  fi
}

for shared in OFF ON; do
  echo "-- BUILD_SHARED_LIBS=$shared"
  build=$root/build/dev
  prefix=$work/prefix-$shared
  consumer=$work/consumer-$shared
  if [ "$shared" = ON ]; then
    build=$work/build-$shared
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMIVOTA_WERROR=ON \
      -DMIVOTA_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=ON >/dev/null
    cmake --build "$build" -j 8 >/dev/null
  else
    [ -f "$build/CMakeCache.txt" ] || cmake --preset dev >/dev/null
    cmake --build "$build" --target mivotac mivota mivota_langfile >/dev/null
  fi
  cmake --install "$build" --prefix "$prefix" >/dev/null
  cmake -S "$root/tests/consumer" -B "$consumer" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
  cmake --build "$consumer" >/dev/null
  [ "$(sed -n 2p "$consumer/commands.txt")" = "$prefix/bin/mivota" ] ||
    { echo "Mivota::mivota is not the installed mivota"; exit 1; }
  compile_with "$consumer"
  check_reader "$consumer/consumer_cpp"
  check_reader "$consumer/consumer_c"
  cmake -S "$root/tests/consumer/c-only" -B "$consumer-c" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$flags" >/dev/null
  cmake --build "$consumer-c" >/dev/null
  check_reader "$consumer-c/consumer_c"

  libs=()
  static_flag=--static
  if [ "$shared" = ON ]; then
    libs=("$build/libmivota_langfile.so.1.0.0" "$prefix/lib/libmivota_langfile.so.1.0.0")
    static_flag=
    for lib in "${libs[@]}"; do
      readelf -d "$lib" | grep 'Library soname: \[libmivota_langfile\.so\.1\]$' >/dev/null ||
        { echo "$lib: not the SONAME libmivota_langfile.so.1"; exit 1; }
    done
    [ "$(readlink "$prefix/lib/libmivota_langfile.so")" = libmivota_langfile.so.1 ] &&
      [ "$(readlink "$prefix/lib/libmivota_langfile.so.1")" = libmivota_langfile.so.1.0.0 ] ||
      { echo "the links to the shared library are not in place"; exit 1; }
    nm -DC --defined-only "$prefix/lib/libmivota_langfile.so.1.0.0" | cut -d" " -f3- | LC_ALL=C sort \
      >"$work/symbols"
    diff -u "$root/tests/consumer/langfile.symbols" "$work/symbols" ||
      { echo "the shared library shows other symbols than its API"; exit 1; }
  fi
  for program in "$build/mivotac" "$build/mivota" "$prefix/bin/mivotac" "$prefix/bin/mivota"; do
    if readelf -d "$program" | grep 'Shared library: \[libmivota' >/dev/null; then
      echo "$program loads a library of the project"; exit 1
    fi
  done
  bash "$root/tests/run_path/check.sh" "$build/mivotac" "$build/mivota" "$prefix/bin/mivotac" \
    "$prefix/bin/mivota" "$consumer/consumer_cpp" "$consumer/consumer_c" "$consumer-c/consumer_c" \
    -- "${libs[@]}"

  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  version=$(sed -n 's/^#define MIVOTA_VERSION_STRING "\(.*\)"$/\1/p' "$prefix/include/mivota/version.h")
  [ "$(pkg-config --modversion mivota-langfile)" = "$version" ] ||
    { echo "mivota-langfile.pc and mivota/version.h give other versions"; exit 1; }
  # shellcheck disable=SC2046,SC2086
  cc -std=c99 $flags -o "$work/pc_consumer" "$root/tests/consumer/consumer.c" \
    $(pkg-config $static_flag --cflags --libs mivota-langfile)
  LD_LIBRARY_PATH="$prefix/lib" check_reader "$work/pc_consumer"
  check_readme_examples "$prefix" "$static_flag"
  [ "$shared" = ON ] || run_quick_start "$prefix"
  unset PKG_CONFIG_PATH
  [ "$shared" = ON ] || bash "$root/.ci/cmake-consumer.sh" --prefix "$prefix"
done

echo "-- as a subproject"
sub=$work/subproject
cmake -S "$root/tests/consumer" -B "$sub" -DCMAKE_BUILD_TYPE=Release -DMIVOTA_SOURCE_DIR="$root" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$sub" -j 8 >/dev/null
extra=$(find "$sub" \( -name 'mivota_tests' -o -name 'mivota_bench' -o -name '*_fuzzer' \
  -o -name '*fuzz_checks*' -o -name 'CTestTestfile.cmake' \) -print)
[ -z "$extra" ] || { echo "a subproject builds Mivota's tests:"; echo "$extra"; exit 1; }
compile_with "$sub"
check_reader "$sub/consumer_cpp"
check_reader "$sub/consumer_c"
bash "$root/.ci/cmake-consumer.sh" --subproject
echo "consumer: C++ and C read through the package (C also from a C-only project), pkg-config and a"
echo "subproject, static and shared; the examples of README.md and docs/ build and print what they"
echo "say; language files build with CMake and make"
