#!/usr/bin/env bash
# examples/cmake-consumer, a project that builds its language files with
# mivota_add_language_files(), built the way a user builds it:
#   .ci/cmake-consumer.sh --prefix PREFIX   against the package installed under PREFIX
#   .ci/cmake-consumer.sh --subproject      with Mivota's tree as a subproject
# It checks that the language files are byte for byte those of mivotac, that touching one source
# builds its file again and no other, that a source with an error fails the build with its
# SOURCE:LINE:COL line and leaves the older file, and that a source whose output name changed
# fails the build until cmake runs again. Run by .ci/checks/20-consumer.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mode=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The example and its sources, copied, so that the sources can be changed.
mkdir -p "$work/examples"
cp -r "$root/examples/cmake-consumer" "$root/examples/"*.TXT "$work/examples/"
project=$work/examples/cmake-consumer
build=$work/build
configure=(cmake -S "$project" -B "$build" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror")
if [ "$mode" = --prefix ]; then
  prefix=$2
  configure+=(-DCMAKE_PREFIX_PATH="$prefix")
  mivotac=$prefix/bin/mivotac
else
  configure+=(-DMIVOTA_SOURCE_DIR="$root")
  mivotac=$build/mivota/mivotac
fi
fail() { echo "cmake-consumer ($mode): $*"; exit 1; }

"${configure[@]}" >/dev/null
cmake --build "$build" -j 2 >/dev/null
[ "$mode" = --prefix ] || cmake --build "$build" --target mivotac -j 2 >/dev/null

# The language files are those of mivotac, and the program reads them.
expect_bytes() {
  rm -rf "$work/ref" && mkdir "$work/ref" && cp "$work/examples/"*.TXT "$work/ref/"
  (cd "$work/ref" && "$mivotac" '*.TXT' >/dev/null)
  for file in EDIT.ENG EDIT.FRA EDIT.DEU; do
    cmp "$work/ref/$file" "$build/lang/$file" || fail "lang/$file is not what mivotac writes"
  done
}
expect_bytes
# shellcheck disable=SC2046
"$build/show_languages" $(cat "$build/language_files.txt") | grep '^EDIT.FRA: 8 entries' >/dev/null ||
  fail "show_languages does not read the language files"

# Touching one source builds its language file again, and no other.
others=("$build/lang/EDIT.ENG" "$build/lang/EDIT.DEU")
before=$(stat -c '%y' "${others[@]}")
sleep 0.01
touch "$work/examples/FRENCH.TXT"
built=$(cmake --build "$build" | grep 'Compiling language file' || true)
[ "$(echo "$built" | wc -l)" = 1 ] && [[ "$built" == *"Compiling language file lang/EDIT.FRA" ]] ||
  fail "touching FRENCH.TXT built: $built"
[ "$(stat -c '%y' "${others[@]}")" = "$before" ] || fail "touching FRENCH.TXT wrote other files"
[ -z "$(cmake --build "$build" | grep 'Compiling language file' || true)" ] ||
  fail "a build without a change compiled a language file"

# A source with an error fails the build with its place, and the older file stays.
cp "$build/lang/EDIT.DEU" "$work/EDIT.DEU.before"
printf '12: "Datei %%x"\r\n' >>"$work/examples/GERMAN.TXT"
lines=$(wc -l <"$work/examples/GERMAN.TXT")
if out=$(cmake --build "$build" 2>&1); then fail "a source with an error built"; fi
# In the words of mivota check, with the line and a caret under the faulty "%".
expected="$work/examples/GERMAN.TXT:$lines:12: error: unknown placeholder '%x': the placeholders are %E, %L, %N, %R, %S, %Y
12: \"Datei %x\"
           ^"
[[ $'\n'"$out"$'\n' == *$'\n'"$expected"$'\n'* ]] ||
  { echo "$out"; fail "the build does not report the error at its place in check's words"; }
cmp "$work/EDIT.DEU.before" "$build/lang/EDIT.DEU" || fail "a failed build changed EDIT.DEU"
cp "$root/examples/GERMAN.TXT" "$work/examples/GERMAN.TXT"
cmake --build "$build" >/dev/null
expect_bytes

# A changed output name fails the build of that source until cmake runs again (with the package;
# as a subproject the names are given, and stay wrong until they are changed).
sed -i 's/^LANGID:     "fra"/LANGID:     "frc"/' "$work/examples/FRENCH.TXT"
if out=$(cmake --build "$build" 2>&1); then fail "a source with a new output name built"; fi
echo "$out" | grep -F "mivota: $work/examples/FRENCH.TXT: output name is EDIT.FRC, the build expects EDIT.FRA: re-run cmake" >/dev/null ||
  { echo "$out"; fail "no report of the changed output name"; }
if [ "$mode" = --prefix ]; then
  "${configure[@]}" >/dev/null
  cmake --build "$build" >/dev/null
  [ -f "$build/lang/EDIT.FRC" ] || fail "after cmake ran again, EDIT.FRC was not built"
fi

# What cannot be built is a configure error, each with its message: two sources with one output
# (in one call or two), OUTPUT_NAMES of another number than the sources, and no OUTPUT_NAMES
# where Mivota is a subproject.
expect_configure_error() {
  local text=$1 body=$2 out
  rm -rf "$work/bad" && mkdir -p "$work/bad/a" "$work/bad/b"
  cp "$root/examples/ENGLISH.TXT" "$work/bad/a/" && cp "$root/examples/ENGLISH.TXT" "$work/bad/b/"
  {
    echo 'cmake_minimum_required(VERSION 3.25)'
    if [ "$mode" = --prefix ]; then
      echo 'project(Bad NONE)'
      echo 'find_package(Mivota 1.0 REQUIRED)'
    else
      echo 'project(Bad CXX)'
      echo "add_subdirectory($root mivota EXCLUDE_FROM_ALL)"
    fi
    echo "$body"
  } >"$work/bad/CMakeLists.txt"
  if out=$(cmake -S "$work/bad" -B "$work/bad/build" "${configure[@]:5}" 2>&1); then
    fail "configured: $body"
  fi
  echo "$out" | tr '\n' ' ' | tr -s ' ' | grep -F "$text" >/dev/null || { echo "$out"; fail "no '$text'"; }
}
if [ "$mode" = --prefix ]; then
  expect_configure_error "a/ENGLISH.TXT have the same language file $work/bad/build/EDIT.ENG" \
    'mivota_add_language_files(one SOURCES a/ENGLISH.TXT b/ENGLISH.TXT)'
  expect_configure_error "a/ENGLISH.TXT have the same language file $work/bad/build/EDIT.ENG" \
    'mivota_add_language_files(one SOURCES a/ENGLISH.TXT)
mivota_add_language_files(two SOURCES b/ENGLISH.TXT OUTPUT_NAMES EDIT.ENG)'
  expect_configure_error "1 OUTPUT_NAMES for 2 SOURCES: give one per source" \
    'mivota_add_language_files(one SOURCES a/ENGLISH.TXT b/ENGLISH.TXT OUTPUT_NAMES EDIT.ENG)'
else
  expect_configure_error "give OUTPUT_NAMES, one per source" \
    'mivota_add_language_files(one SOURCES a/ENGLISH.TXT)'
fi

echo "cmake-consumer ($mode): the language files are mivotac's; one touched source builds one"
echo "file; an error fails the build at its place; a changed name fails until cmake runs again;"
echo "what cannot be built fails the configure"
