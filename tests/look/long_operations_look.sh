#!/bin/sh
# Runs the long-operation windows (tests/x11 long_operations) under an Xvfb
# of its own at 96 and at 144 dpi: the progress dialog fed by a worker, the
# busy window with Abort and the five-row multi-thread progress window,
# each shot two seconds into its work, long_<dpi>_<kind>.png, into the
# folder given (default: the current one).
# Usage: long_operations_look.sh <long_operations program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  title="^Korvex long operation $2$"
  [ "$2" != multi ] || title="^Verify Links$"
  look_open "$title" "$program" "$look_log" "$2"
  xdotool mousemove --sync 1 1 mousemove --sync 0 0
  sleep 2
  import -window "$look_id" "$out/long_${1}_$2.png"
}
look_each "progress busy multi" shot
