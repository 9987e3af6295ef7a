#!/bin/sh
# Runs the dialog form (tests/x11 dialog_form) under an Xvfb of its own at
# 96 and at 144 dpi and writes a screenshot of each folder of its settings
# page, dialog_<dpi>_<folder>.png, into the folder given (default: the
# current one).
# Usage: dialog_form_look.sh <dialog_form program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  look_open "^Korvex dialog form settings$" "$program" "$look_log" settings
  xdotool mousemove --sync 1 1 mousemove --sync 0 0
  sleep 0.5
  import -window "$look_id" "$out/dialog_${1}_receiving.png"
  # The next folder of the drawer.
  xdotool key ctrl+Tab
  sleep 0.5
  import -window "$look_id" "$out/dialog_${1}_sending.png"
}
look_each "" shot
