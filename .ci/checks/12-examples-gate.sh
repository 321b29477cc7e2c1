#!/usr/bin/env bash
# `mivota check --werror` as a project gates its sources: the bundled examples pass it, each
# alone and against the base language, with the quoted pattern mivotac takes.
set -euo pipefail
cd "$(dirname "$0")/../../examples"
../build/dev/mivota check --werror '*.TXT'
../build/dev/mivota check --werror --reference ENGLISH.TXT '*.TXT'
echo "examples: mivota check --werror passes"
