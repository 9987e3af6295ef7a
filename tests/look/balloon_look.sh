#!/bin/sh
# Runs the balloon-help program (tests/x11 balloon_help) in its look mode
# under an Xvfb of its own at 96 and at 144 dpi: a text window with long,
# Chinese and Arabic lines beside a window whose button has its balloon up
# (title, hotkey, glyph, pointer). Writes balloon_<dpi>.png into the folder
# given (default: the current one).
# Usage: balloon_look.sh <balloon_help program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  look_start "$program" "$look_log" look
  look_window "Korvex text window" >/dev/null
  sleep 2
  import -window root "$out/balloon_$1.png"
}
look_each "" shot
