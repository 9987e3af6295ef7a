#!/bin/sh
# Runs the Insert Hyperlink window (tests/x11 link_window) under an Xvfb of
# its own at 96 and at 144 dpi, as Insert Hyperlink and as Hyperlink
# Properties opens it, and writes a screenshot of each, link_<dpi>_<kind>.png,
# into the folder given (default: the current one); the Insert Hyperlink
# window is shot again with its refusal's error box over it.
# Usage: link_window_look.sh <link_window program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
title_of() {
  case $1 in
    properties) echo "Hyperlink Properties" ;;
    *) echo "Insert Hyperlink" ;;
  esac
}
shot() {
  look_open "^$(title_of "$2")$" "$program" "$look_log" "$2"
  xdotool mousemove --sync 1 1 mousemove --sync 0 0
  sleep 0.5
  import -window "$look_id" "$out/link_${1}_$2.png"
  if [ "$2" = insert ]; then
    xdotool windowfocus --sync "$look_id"
    xdotool type --delay 40 "notaurl"
    xdotool key Return
    sleep 1
    import -window root "$out/link_${1}_refused.png"
  fi
}
look_each "insert properties" shot
