#!/bin/sh
# Runs the tabbed pages (tests/x11 pages) under an Xvfb of its own at 96
# and at 144 dpi with plain, long, Chinese and Arabic captions: opens the
# drawer's fourth folder (its row moves to the bottom), points at a bar
# caption (the hover frame) and writes a screenshot of the window for
# each, pages_<dpi>_<kind>.png, into the folder given (default: the
# current one).
# Usage: pages_look.sh <pages program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  look_open "^Korvex pages test$" "$program" "$look_log" "$2"
  xdotool windowfocus --sync "$look_id"
  xdotool mousemove --sync $(look_place drawer-3) click 1
  sleep 0.5
  xdotool mousemove --sync $(look_place bar-1)
  sleep 1
  import -window "$look_id" "$out/pages_${1}_$2.png"
}
look_each "plain long chinese arabic" shot
