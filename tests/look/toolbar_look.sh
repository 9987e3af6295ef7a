#!/bin/sh
# Screenshots of the docked toolbar (tests/x11 toolbar) at 96 and at 144
# dpi, icons only and with labels: a checked button, a radio group, groups
# ended by gaps or grooves, a drop-down arrow and a text item, the pointer
# resting on the Open button (its frame and balloon). Writes
# toolbar_<kind>_<dpi>.png into the folder given (default: the current one).
# Usage: toolbar_look.sh <toolbar program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  look_open "^Korvex toolbar test$" "$program" "$look_log" "$2"
  set -- $1 $2 $(look_place open)
  xdotool mousemove "$3" "$4"
  sleep 0.3
  xdotool mousemove "$(($3 + 1))" "$4"
  sleep 2
  import -window root -crop 760x420+40+40 "$out/toolbar_$2_$1.png"
}
look_each "icons labels" shot
