#!/bin/sh
# Runs the message box (tests/x11 message_box) under an Xvfb of its own at
# 96 and at 144 dpi, one box of each kind (the seven icons, grouped buttons,
# a heading with checkboxes, a long message, Chinese and Arabic texts), and
# writes a screenshot of each box, message_<dpi>_<kind>.png, into the
# folder given (default: the current one).
# Usage: message_box_look.sh <message_box program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  look_open "^Korvex message box $2$" "$program" "$look_log" "$2"
  # The pointer to the corner, by way of the point beside it: a synced move
  # to where the pointer already is waits for a motion that never comes.
  xdotool mousemove --sync 1 1 mousemove --sync 0 0
  sleep 0.5
  import -window "$look_id" "$out/message_${1}_$2.png"
}
look_each "error information warning question abort death success grouped heading long chinese arabic" shot
