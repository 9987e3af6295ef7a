#!/bin/sh
# Runs the balloon-help program (tests/x11 balloon_help) in its look mode
# under an Xvfb of its own at 96 and at 144 dpi: a text window with long,
# Chinese and Arabic lines beside a window whose button has its balloon up
# (title, hotkey, glyph, pointer). Writes balloon_<dpi>.png into the folder
# given (default: the current one).
# Usage: balloon_look.sh <balloon_help program> [folder]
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
  KORVEX_DISPLAY=x11 "$program" "$log" look &
  look=$!
  xdotool search --sync --name "Korvex text window" >/dev/null
  sleep 2
  import -window root "$out/balloon_$dpi.png"
  kill $look 2>/dev/null || true
  rm -f "$log"
  kill $xvfb
  wait $xvfb 2>/dev/null || true
done
