#!/bin/sh
# Runs the tray program (tests/x11 window_tray) under an Xvfb of its own at
# 96 and at 144 dpi with trayer as the system tray, minimises the window
# into the tray and writes two screenshots of the screen's top right part
# into the folder given (default: the current one): tray_<dpi>_icon.png
# with the icon docked, tray_<dpi>_menu.png with the window menu opened by
# a right click on it.
# Usage: tray_look.sh <window_tray program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
    --transparent false --expand false &
  tray=$!
  sleep 1
  look_open "^Korvex tray test$" "$program" "$look_log"
  # The window takes the keyboard as it shows.
  sleep 1
  xdotool key ctrl+F6
  look_ready '^tray shown'
  sleep 0.5
  import -window root -crop 500x300+780+0 "$out/tray_${1}_icon.png"
  # The tray sits at the screen's top right corner; the icon is its last.
  xdotool mousemove 1266 15 click 3
  look_ready '^menu opened'
  sleep 0.5
  import -window root -crop 500x500+780+0 "$out/tray_${1}_menu.png"
  xdotool key Escape
  kill $tray 2>/dev/null || true
  wait $tray 2>/dev/null || true
}
look_each "" shot
