#!/bin/sh
# Runs the edit fields' window (tests/x11 edit_fields) under an Xvfb of its
# own at 96 and at 144 dpi with plain, long, Chinese and Arabic texts, types
# into the password field, gives the multi-line field the focus and writes
# a screenshot of the window for each, edit_fields_<dpi>_<kind>.png, into
# the folder given (default: the current one).
# Usage: edit_fields_look.sh <edit_fields program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
# Clicks just inside the start of a field's text, halfway down its line:
# x y line-height.
click_in() {
  xdotool mousemove --sync $(($1 + 2)) $(($2 + $3 / 2)) click 1
}
shot() {
  dpi=$1
  kind=$2
  look_open "^Korvex edit fields test$" "$program" "$look_log" "$kind"
  xdotool windowfocus --sync "$look_id"
  # A password typed, then the caret in the notes.
  click_in $(look_place pass)
  xdotool type --delay 20 "secret"
  click_in $(look_place multi)
  xdotool mousemove --sync 0 0
  sleep 1
  import -window "$look_id" "$out/edit_fields_${dpi}_$kind.png"
}
look_each "plain long chinese arabic" shot
