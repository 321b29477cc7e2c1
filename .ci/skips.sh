#!/usr/bin/env bash
# Lists the tests that a ctest run skipped, each with its reason, from the run's log:
#
#   .ci/skips.sh BUILD_DIR
#
# and fails when a reason is not one of those that no package can cure: not root, a file system
# without unnamed files or room, a preload that does not take effect, AddressSanitizer. A test that
# skips for want of a tool or library means a package missing from scripts/debian-packages.txt
# (or package.json); docs/contributors.md lists the skips that may stay.
set -euo pipefail
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || { echo "skips: no $log"; exit 1; }

machine='needs root|needs a file of another user|cannot run as the user|makes no unnamed files'
machine+='|the fault module does not take effect|SKIPPED UNDER ADDRESSSANITIZER|lacks room for'
machine+='|cannot make a 1 GiB sparse file|rows could not run here:$'

# One line a reason: the test, a tab, the reason (a skip of rows gives one line a row).
skips=$(awk '
  /: Skipped$/ { reason = 1; n = 0; next }
  reason && /^\[  SKIPPED \] / {
    reason = 0
    for (i = 1; i <= n; i++) print $4 "\t" line[i]
    next
  }
  reason && NF { sub(/^ +/, ""); line[++n] = $0 }
' "$log")
[ -n "$skips" ] || exit 0
echo "skipped tests:"
echo "$skips" | sed 's/\t/: /; s/^/  /'
cured=$(echo "$skips" | cut -f2- | grep -vE "$machine" || true)
if [ -n "$cured" ]; then
  echo "skips: reasons that a package would cure, so the list of packages lacks one:"
  echo "$cured"
  exit 1
fi
