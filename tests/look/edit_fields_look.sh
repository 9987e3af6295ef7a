#!/bin/sh
# Runs the edit fields' window (tests/x11 edit_fields) under an Xvfb of its
# own at 96 and at 144 dpi with plain, long, Chinese and Arabic texts, types
# into the password field, gives the multi-line field the focus and writes
# a screenshot of the window for each, edit_fields_<dpi>_<kind>.png, into
# the folder given (default: the current one).
# Usage: edit_fields_look.sh <edit_fields program> [folder]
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
    id=$(xdotool search --sync --name "^Korvex edit fields test$" | head -1)
    for i in $(seq 50); do grep -q '^ready' "$log" && break; sleep 0.1; done
    xdotool windowfocus --sync "$id"
    # A password typed, then the caret in the notes.
    set -- $(grep '^place pass ' "$log" | tail -1 | cut -d' ' -f3-)
    xdotool mousemove --sync $(($1 + 2)) $(($2 + $3 / 2)) click 1
    xdotool type --delay 20 "secret"
    set -- $(grep '^place multi ' "$log" | tail -1 | cut -d' ' -f3-)
    xdotool mousemove --sync $(($1 + 2)) $(($2 + $3 / 2)) click 1
    xdotool mousemove --sync 0 0
    sleep 1
    import -window "$id" "$out/edit_fields_${dpi}_$kind.png"
    kill $look 2>/dev/null || true
    wait $look 2>/dev/null || true
    rm -f "$log"
  done
  kill $xvfb
  wait $xvfb 2>/dev/null || true
done
