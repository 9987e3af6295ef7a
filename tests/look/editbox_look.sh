#!/bin/sh
# Runs editbox_typing (tests/x11) under an Xvfb of its own at 96 and at 144
# dpi, types a line into its multi-line editbox and writes a screenshot of
# the window for each, editbox_<dpi>.png, into the folder given (default:
# the current one): the fields' text, line height and caret in the font of
# the control at that resolution.
# Usage: editbox_look.sh <editbox_typing program> [folder]
set -e
trap 'kill $look $xvfb 2>/dev/null || true' EXIT
program=$1
out=${2:-.}
display=$((100 + $$ % 400))
for dpi in 96 144; do
  Xvfb :$display -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:$display
  for i in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"
  log=$(mktemp)
  KORVEX_DISPLAY=x11 "$program" "$log" &
  look=$!
  id=$(xdotool search --sync --name "^Korvex editbox typing test$" | head -1)
  for i in $(seq 50); do grep -q '^ready' "$log" && break; sleep 0.1; done
  xdotool windowfocus --sync "$id"
  xdotool type --delay 20 "Typed in the field's own font, Wii 123"
  xdotool key Return
  xdotool type --delay 20 "second line"
  sleep 1
  import -window "$id" "$out/editbox_$dpi.png"
  kill $look 2>/dev/null || true
  wait $look 2>/dev/null || true
  rm -f "$log"
  kill $xvfb
  wait $xvfb 2>/dev/null || true
done
