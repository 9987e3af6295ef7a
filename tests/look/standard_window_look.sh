#!/bin/sh
# Runs window_arrange (the standard window with laid-out test controls: one
# focused and shaded, one hot) under an Xvfb of its own at 96 and at 144
# dpi, gives its window the input focus as a user's click would, and writes
# a screenshot of each, arrange_<dpi>.png, into the folder given (default:
# the current one); then a narrower one after a resize, arrange_<dpi>_narrow.png.
# Usage: standard_window_look.sh <window_arrange program> [folder]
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
  KORVEX_DISPLAY=x11 "$program" &
  look=$!
  id=$(xdotool search --sync --name "^Korvex arrange test$" | head -1)
  xdotool windowfocus --sync "$id"
  sleep 1
  import -window "$id" "$out/arrange_$dpi.png"
  xdotool windowsize "$id" 380 300
  sleep 1
  import -window "$id" "$out/arrange_${dpi}_narrow.png"
  kill $look 2>/dev/null || true
  wait $look 2>/dev/null || true
  kill $xvfb
  wait $xvfb 2>/dev/null || true
done
