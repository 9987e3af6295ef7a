#!/bin/sh
# Screenshots during a drag of a list's entry over a tree of another window
# (tests/x11 list_drag): the drag image beside the pointer over the target,
# at 96 and at 144 dpi: list_drag_<dpi>.png in the folder given (default:
# the current one).
# Usage: list_drag_look.sh <list_drag program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  dpi=$1
  look_start "$program" "$look_log"
  look_window "^Korvex drag source$" >/dev/null
  look_window "^Korvex drag target$" >/dev/null
  look_ready
  set -- $(look_place entry)
  ex=$1 ey=$2
  set -- $(look_place branch)
  bx=$1 by=$2
  xdotool mousemove "$ex" "$ey" mousedown 1
  # The hand moves on until the drag begins, then over the tree.
  for i in $(seq 50); do
    xdotool mousemove "$ex" $((ey + 80 + i % 3))
    grep -q '^drag started' "$look_log" && break
    sleep 0.1
  done
  for i in $(seq 50); do
    xdotool mousemove $((bx + i % 3)) "$by"
    grep -q '^over tree' "$look_log" && break
    sleep 0.1
  done
  xdotool mousemove $((bx + 10)) $((by + 6))
  sleep 0.5
  import -window root -crop 900x450+0+0 "$out/list_drag_$dpi.png"
  xdotool key Escape mouseup 1
}
look_each "" shot
