#!/usr/bin/env bash
# A quick run of the whole-process benchmark scripts on tiny corpora: they must still generate them,
# find every language file byte for byte as expected and print its ratios. The figures of so small
# a run mean nothing and are not checked; the full run is bench/run.py without --quick.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps
/usr/bin/python3 bench/run.py --quick
/usr/bin/python3 bench/lsp_edit.py --quick
