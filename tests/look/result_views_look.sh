#!/bin/sh
# Runs result_views (tests/x11) under an Xvfb of its own at 96 and at 144
# dpi with plain, long, Chinese and Arabic banner texts and writes a
# screenshot of the window for each, result_views_<dpi>_<kind>.png, into
# the folder given (default: the current one).
# Usage: result_views_look.sh <result_views program> [folder]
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
  for kind in plain long chinese arabic; do
    log=$(mktemp)
    KORVEX_DISPLAY=x11 "$program" "$log" "$kind" &
    look=$!
    id=$(xdotool search --sync --name "^Korvex result views$" | head -1)
    for i in $(seq 50); do grep -q '^ready' "$log" && break; sleep 0.1; done
    sleep 1
    import -window "$id" "$out/result_views_${dpi}_$kind.png"
    kill $look 2>/dev/null || true
    wait $look 2>/dev/null || true
    rm -f "$log"
  done
  kill $xvfb
  wait $xvfb 2>/dev/null || true
done
