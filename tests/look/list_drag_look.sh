#!/bin/sh
# Screenshots of a list's entry dragged over a tree of another window
# (tests/x11 list_drag), at 96 and at 144 dpi, into the folder given
# (default: the current one): list_drag_<dpi>.png during a drag, the drag
# image beside the pointer over the target branch, shown as the drag's
# target; list_drag_menu_<dpi>.png after a drop with the secondary button,
# the drop choice menu open at the drop.
# Usage: list_drag_look.sh <list_drag program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  dpi=$1
  kind=$2
  button=1
  [ "$kind" = menu ] && button=3
  look_start "$program" "$look_log"
  look_window "^Korvex drag source$" >/dev/null
  look_window "^Korvex drag target$" >/dev/null
  look_ready
  set -- $(look_place entry)
  ex=$1 ey=$2
  set -- $(look_place branch)
  bx=$1 by=$2
  xdotool mousemove "$ex" "$ey" mousedown $button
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
  if [ "$kind" = menu ]; then
    xdotool mouseup 3
    look_ready '^menu looping'
    sleep 0.5
    import -window root -crop 900x450+0+0 "$out/list_drag_menu_$dpi.png"
    xdotool key Escape
  else
    sleep 0.5
    import -window root -crop 900x450+0+0 "$out/list_drag_$dpi.png"
    xdotool key Escape mouseup 1
  fi
}
look_each "drag menu" shot
