#!/bin/sh
# Runs window_arrange (the standard window with laid-out test controls: one
# focused and shaded, one hot) under an Xvfb of its own at 96 and at 144
# dpi, gives its window the input focus as a user's click would, and writes
# a screenshot of each, arrange_<dpi>.png, into the folder given (default:
# the current one); then a narrower one after a resize, arrange_<dpi>_narrow.png.
# Usage: standard_window_look.sh <window_arrange program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  look_start "$program"
  id=$(look_window "^Korvex arrange test$")
  xdotool windowfocus --sync "$id"
  sleep 1
  import -window "$id" "$out/arrange_$1.png"
  xdotool windowsize "$id" 380 300
  sleep 1
  import -window "$id" "$out/arrange_${1}_narrow.png"
}
look_each "" shot
