#!/bin/sh
# Runs frames_look under an Xvfb of its own at 96 and at 144 dpi, with the
# default skin and with the skin file given, and writes a screenshot of
# each into the folder given (default: the current one).
# Usage: frames_look.sh <frames_look program> <skin file> [folder]
set -e
# The servers it starts go whatever happens.
trap 'kill $look $xvfb 2>/dev/null || true' EXIT
program=$1
skin=$2
out=${3:-.}
# A display number of its own, so that two runs side by side do not meet.
display=$((100 + $$ % 400))
for dpi in 96 144; do
  for look_skin in default other; do
    Xvfb :$display -screen 0 1600x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=:$display
    for i in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"
    if [ "$look_skin" = default ]; then "$program" & else "$program" "$skin" & fi
    look=$!
    xdotool search --sync --name "Frames and borders" >/dev/null
    sleep 1
    import -window root "$out/frames_${dpi}_$look_skin.png"
    kill $look 2>/dev/null || true
    kill $xvfb
    wait $xvfb 2>/dev/null || true
  done
done
