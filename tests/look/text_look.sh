#!/bin/sh
# Runs text_look under an Xvfb of its own at 96 and at 144 dpi and
# writes a screenshot of each into the folder given (default: the current
# one). Usage: text_look.sh <text_look program> [folder]
set -e
# The servers it starts go whatever happens.
trap 'kill $look $xvfb 2>/dev/null || true' EXIT
program=$1
out=${2:-.}
# A display number of its own, so that two runs side by side do not meet.
display=$((100 + $$ % 400))
for dpi in 96 144; do
  Xvfb :$display -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:$display
  for i in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"
  "$program" &
  look=$!
  xdotool search --sync --name "Text layout and HTML" >/dev/null
  sleep 1
  import -window root "$out/text_$dpi.png"
  kill $look 2>/dev/null || true
  kill $xvfb
  wait $xvfb 2>/dev/null || true
done
