#!/bin/sh
# Runs the stock question windows (tests/x11 prompt_windows) under an Xvfb
# of its own at 96 and at 144 dpi, one window of each kind (an input window
# plain, with a label, a note and a checkbox, and with Chinese texts; the
# number window; a check list; the option window; the tree choice), and
# writes a screenshot of each, prompt_<dpi>_<kind>.png, into the folder
# given (default: the current one). The plain input window is shot again
# with a typed value and with the error box its refusal shows.
# Usage: prompt_windows_look.sh <prompt_windows program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
title_of() {
  case $1 in
    checklist) echo "Korvex check list" ;;
    option) echo "Korvex option window" ;;
    number) echo "Korvex number window" ;;
    tree) echo "Korvex tree choice" ;;
    *) echo "Korvex input window" ;;
  esac
}
shot() {
  look_open "^$(title_of "$2")$" "$program" "$look_log" "$2"
  xdotool mousemove --sync 1 1 mousemove --sync 0 0
  sleep 0.5
  import -window "$look_id" "$out/prompt_${1}_$2.png"
  if [ "$2" = positive ]; then
    xdotool windowfocus --sync "$look_id"
    xdotool type --delay 40 "0"
    sleep 0.3
    import -window "$look_id" "$out/prompt_${1}_${2}_typed.png"
    xdotool key Return
    look_window "^Error$" >/dev/null
    sleep 0.5
    import -window root "$out/prompt_${1}_${2}_error.png"
  fi
  if [ "$2" = checklist ]; then
    xdotool windowfocus --sync "$look_id"
    xdotool key Home space Down Down space
    sleep 0.3
    import -window "$look_id" "$out/prompt_${1}_${2}_checked.png"
  fi
}
look_each "input labelled chinese positive number checklist option tree" shot
