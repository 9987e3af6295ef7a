#!/bin/sh
# Runs the message box (tests/x11 message_box) under an Xvfb of its own at
# 96 and at 144 dpi, one box of each kind (the seven icons, grouped buttons,
# a heading with checkboxes, a long message, Chinese and Arabic texts), and
# writes a screenshot of each box, message_<dpi>_<kind>.png, into the
# folder given (default: the current one).
# Usage: message_box_look.sh <message_box program> [folder]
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
  for kind in error information warning question abort death success grouped heading long chinese arabic; do
    log=$(mktemp)
    KORVEX_DISPLAY=x11 "$program" "$log" "$kind" &
    look=$!
    id=$(xdotool search --sync --name "^Korvex message box $kind$" | head -1)
    for i in $(seq 50); do grep -q '^ready' "$log" && break; sleep 0.1; done
    xdotool mousemove --sync 0 0
    sleep 0.5
    import -window "$id" "$out/message_${dpi}_$kind.png"
    kill $look 2>/dev/null || true
    wait $look 2>/dev/null || true
    rm -f "$log"
  done
  kill $xvfb
  wait $xvfb 2>/dev/null || true
done
