#!/bin/sh
# Runs window_frame_look under an Xvfb of its own at 96 and at 144 dpi and
# writes a screenshot of each into the folder given (default: the current
# one).
# Usage: window_frame_look.sh <window_frame_look program> [folder]
set -e
trap 'kill $look $xvfb 2>/dev/null || true' EXIT
program=$1
out=${2:-.}
display=$((100 + $$ % 400))
for dpi in 96 144; do
  Xvfb :$display -screen 0 1600x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:$display
  for i in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"
  KORVEX_DISPLAY=x11 "$program" &
  look=$!
  xdotool search --sync --name "Frame look" >/dev/null
  sleep 1
  import -window root -crop 1200x480+0+0 "$out/window_frame_$dpi.png"
  kill $look 2>/dev/null || true
  kill $xvfb
  wait $xvfb 2>/dev/null || true
done
