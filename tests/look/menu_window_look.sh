#!/bin/sh
# Runs the menu window's program (tests/x11 menu_window) under an Xvfb of
# its own at 96 and at 144 dpi with plain, long, Chinese and Arabic
# options, the menu open with its submenu, and writes a screenshot of the
# screen's upper left part for each, menu_<dpi>_<kind>.png, into the folder
# given (default: the current one).
# Usage: menu_window_look.sh <menu_window program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  look_start "$program" "$look_log" look "$2"
  look_window "^Korvex menu window test$" >/dev/null
  look_ready '^hot 5003'
  sleep 1
  import -window root -crop 1100x700+0+0 "$out/menu_${1}_$2.png"
}
look_each "plain long chinese arabic" shot
