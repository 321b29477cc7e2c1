#!/usr/bin/env bash
# `cmake --install` puts both commands, every manual page, the reader library with its headers,
# CMake package and pkg-config file in place, the TextMate grammar of the sources, and the pages
# are well-formed roff.
set -euo pipefail
cd "$(dirname "$0")/../.."
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build/dev --prefix "$prefix" >/dev/null
for file in bin/mivotac bin/mivota share/man/man1/mivotac.1 share/man/man1/mivota.1 \
  lib/libmivota_langfile.a lib/pkgconfig/mivota-langfile.pc lib/cmake/Mivota/MivotaConfig.cmake \
  lib/cmake/Mivota/MivotaLanguageFiles.cmake \
  include/mivota/langfile.h include/mivota/langfile_c.h include/mivota/export.h \
  include/mivota/version.h share/doc/mivota/LICENSE \
  share/mivota/editors/textmate/mivota.tmLanguage.json share/mivota/editors/textmate/package.json; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
# Every page of man/ is installed in the section its name gives.
for page in man/*.[1-9]; do
  [ -e "$prefix/share/man/man${page##*.}/${page#man/}" ] || { echo "not installed: $page"; exit 1; }
done
"$prefix/bin/mivota" --help | grep '^  check ' >/dev/null
# Each page is well-formed roff, and man renders it without a warning.
if command -v groff >/dev/null; then
  for page in "$prefix"/share/man/man*/*; do
    out=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$out" ] || { echo "$page: $out"; exit 1; }
    if command -v man >/dev/null; then
      out=$(MANWIDTH=80 man -l --warnings "$page" 2>&1 >/dev/null)
      [ -z "$out" ] || { echo "$page: $out"; exit 1; }
    fi
  done
fi
echo "install: ok"
