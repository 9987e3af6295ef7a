#!/bin/sh
# Runs the capture test window (tests/x11 window_capture) under an Xvfb of
# its own at 96 and at 144 dpi and writes screenshots into the folder given
# (default: the current one): capture_<dpi>_window.png, the window;
# capture_<dpi>_clipboard.png, its image as another program pastes it
# (the window menu's "Capture window image", then Enter in the dialog;
# read back with xclip); capture_<dpi>_dialog.png, the "Capture Window
# Image" dialog that Print Screen opens.
# Usage: window_capture_look.sh <window_capture program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  look_open "^Korvex capture test$" "$program" "$look_log"
  xdotool mousemove --sync 1 1 mousemove --sync 0 0
  sleep 0.5
  import -window "$look_id" "$out/capture_${1}_window.png"
  xdotool windowfocus --sync "$look_id"
  xdotool key alt+space
  sleep 0.5
  xdotool key p
  look_window "^Capture Window Image$" >/dev/null
  sleep 0.5
  xdotool key Return
  for i in $(seq 50); do
    xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q image/png && break
    sleep 0.1
  done
  xclip -selection clipboard -t image/png -o >"$out/capture_${1}_clipboard.png"
  xdotool key Print
  dialog=$(look_window "^Capture Window Image$")
  sleep 0.5
  import -window "$dialog" "$out/capture_${1}_dialog.png"
  xdotool key Escape
}
look_each "" shot
