#!/bin/sh
# Runs compose_window (tests/x11) on its HTML body under an Xvfb of its own
# at 96 and at 144 dpi: types a line with a bold word and text outside
# Latin script into the editor, and writes compose_html_<dpi>_edit.png (the
# editor under its toolbar), compose_html_<dpi>_raw.png (the source under
# its toolbar) and compose_html_<dpi>_preview.png into the folder given
# (default: the current one).
# Usage: compose_html_look.sh <compose_window program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
look_screen=1280x1024x24
work=$(mktemp -d)
shot() {
  look_open "^New Message$" "$program" "$look_log" "$work/sent.eml" html
  # The editor has the keys, its caret at the document's CARET anchor.
  xdotool type --delay 20 "A line with a bold word, 会议 تقرير 😀"
  xdotool key shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left
  xdotool key ctrl+b End Return
  xdotool type --delay 20 "Second paragraph."
  sleep 1
  import -window "$look_id" "$out/compose_html_${1}_edit.png"
  xdotool key ctrl+Tab
  look_ready "^view 0"
  sleep 1
  import -window "$look_id" "$out/compose_html_${1}_raw.png"
  xdotool key ctrl+Tab
  look_ready "^view 1"
  sleep 1
  import -window "$look_id" "$out/compose_html_${1}_preview.png"
}
look_each "" shot
rm -rf "$work"
