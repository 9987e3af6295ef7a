#!/bin/sh
# Runs the controls' form (tests/x11 controls_form) under an Xvfb of its own
# at 96 and at 144 dpi with plain, long, Chinese and Arabic captions, opens
# the dependents' panel, gives a check box the focus (Ctrl+I) and writes a
# screenshot of the window for each, controls_<dpi>_<kind>.png, into the
# folder given (default: the current one).
# Usage: controls_look.sh <controls_form program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  look_open "^Korvex controls form$" "$program" "$look_log" "$2"
  xdotool windowfocus --sync "$look_id"
  # The third box's panel open, then the focus on the second box.
  xdotool mousemove --sync $(look_place attach) click 1
  sleep 0.5
  xdotool key ctrl+i ctrl+i
  xdotool mousemove --sync 0 0
  sleep 1
  import -window "$look_id" "$out/controls_${1}_$2.png"
}
look_each "plain long chinese arabic" shot
