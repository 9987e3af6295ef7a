#!/bin/sh
# Runs compose_window (tests/x11) under an Xvfb of its own at 96 and at 144
# dpi, types a recipient, a subject outside Latin script and a body, and
# writes compose_window_<dpi>_text.png (the Text Body item) and
# compose_window_<dpi>_options.png (the Options item) into the folder given
# (default: the current one).
# Usage: compose_window_look.sh <compose_window program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
look_screen=1280x1024x24
look_server_per_kind=yes
work=$(mktemp -d)
shot() {
  look_open "^New Message$" "$program" "$look_log" "$work/sent.eml"
  place=$(look_place to)
  xdotool mousemove ${place% *} ${place#* } click 1
  xdotool type --delay 20 "Bob Example <bob@example.net>, carol@example.net"
  place=$(look_place subject)
  xdotool mousemove ${place% *} ${place#* } click 1
  xdotool type --delay 20 "Quarterly figures 会议 تقرير"
  place=$(look_place body)
  xdotool mousemove ${place% *} ${place#* } click 1
  xdotool type --delay 20 "Hello Bob,"
  xdotool key Return
  xdotool type --delay 20 "the figures are attached."
  if [ "$2" = options ]; then
    xdotool key ctrl+Tab ctrl+Tab
  fi
  sleep 1
  import -window "$look_id" "$out/compose_window_${1}_$2.png"
}
look_each "text options" shot
rm -rf "$work"
