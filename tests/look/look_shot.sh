#!/bin/sh
# Runs a look program under an Xvfb of its own at 96 and at 144 dpi and
# writes a screenshot of each, <name>_<dpi>.png, into the folder given
# (default: the current one), cropped when a crop geometry is given.
# Usage: look_shot.sh <program> <window title> <name> [folder] [crop]
set -e
# The servers it starts go whatever happens.
trap 'kill $look $xvfb 2>/dev/null || true' EXIT
program=$1
title=$2
name=$3
out=${4:-.}
crop=${5:-}
# A display number of its own, so that two runs side by side do not meet.
display=$((100 + $$ % 400))
for dpi in 96 144; do
  Xvfb :$display -screen 0 1600x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:$display
  for i in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"
  KORVEX_DISPLAY=x11 "$program" &
  look=$!
  xdotool search --sync --name "$title" >/dev/null
  sleep 1
  if [ -n "$crop" ]; then
    import -window root -crop "$crop" "$out/${name}_$dpi.png"
  else
    import -window root "$out/${name}_$dpi.png"
  fi
  kill $look 2>/dev/null || true
  kill $xvfb
  wait $xvfb 2>/dev/null || true
done
