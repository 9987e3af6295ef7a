#!/bin/sh
# Runs the menu window's program (tests/x11 menu_window) under an Xvfb of
# its own at 96 and at 144 dpi with plain, long, Chinese and Arabic
# options, the menu open with its submenu, and writes a screenshot of the
# screen's upper left part for each, menu_<dpi>_<kind>.png, into the folder
# given (default: the current one).
# Usage: menu_window_look.sh <menu_window program> [folder]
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
    KORVEX_DISPLAY=x11 "$program" "$log" look "$kind" &
    look=$!
    xdotool search --sync --name "^Korvex menu window test$" >/dev/null
    for i in $(seq 50); do grep -q '^hot 5003' "$log" && break; sleep 0.1; done
    sleep 1
    import -window root -crop 1100x700+0+0 "$out/menu_${dpi}_$kind.png"
    kill $look 2>/dev/null || true
    wait $look 2>/dev/null || true
    rm -f "$log"
  done
  kill $xvfb
  wait $xvfb 2>/dev/null || true
done
