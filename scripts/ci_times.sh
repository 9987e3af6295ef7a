#!/usr/bin/env bash
# Times each step of .ci/run as CI runs it: a clean clone of this checkout's
# HEAD (or of the commit given), ccache off, every tree built from nothing.
#   scripts/ci_times.sh [COMMIT] [--keep]
# Prints a table of the steps with their minutes and seconds and their
# exit status, and the whole run's time. The clone goes in a temporary
# folder, removed afterwards unless --keep is given. The run's output is
# kept in ci-times.log beside the table (ci-times.tsv) in the current folder.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
commit=HEAD
keep=0
for arg in "$@"; do
  case "$arg" in
    --keep) keep=1 ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) commit=$arg ;;
  esac
done
rev=$(git -C "$here" rev-parse --verify "$commit^{commit}") || exit 2
out=$PWD
work=$(mktemp -d "${TMPDIR:-/tmp}/ci-times.XXXXXX")
# The peers run as their own users (Dovecot as dovecot) and must reach the
# clone's build folder, as they reach a CI checkout.
chmod 755 "$work"
git clone -q --no-hardlinks "$here" "$work/tree" && git -C "$work/tree" checkout -q "$rev" || exit 2

times=$out/ci-times.tsv
: >"$times"
load=$(cut -d' ' -f1-3 /proc/loadavg)
start=$SECONDS
# .ci/run turns ccache off itself; the table's steps come from scripts/dev.sh.
(cd "$work/tree" && OSTREL_TIMES=$times bash .ci/run) >"$out/ci-times.log" 2>&1
status=$?
total=$((SECONDS - start))

mmss() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
printf '%-22s %8s  %s\n' "step" "min:s" "exit"
while IFS=$'\t' read -r name secs code; do
  printf '%-22s %8s  %s\n' "$name" "$(mmss "$secs")" "$code"
done <"$times"
printf '%-22s %8s  %s\n' ".ci/run (whole)" "$(mmss "$total")" "$status"
echo "commit $(git -C "$here" rev-parse --short "$rev"), $(nproc) cores, load before start: $load"
[ "$keep" = 1 ] && echo "tree kept in $work/tree" || rm -rf "$work"
exit $status
