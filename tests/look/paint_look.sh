#!/bin/sh
# Runs paint_look under an Xvfb of its own at 96 and at 144 dpi, with a
# long title and a CJK one, resizes its window with xdotool (larger, then
# smaller, then larger again) and writes a screenshot of the window after
# each step into the folder given (default: the current one).
# Usage: paint_look.sh <paint_look program> [folder]
set -e
trap 'kill $look $xvfb 2>/dev/null || true' EXIT
program=$1
out=${2:-.}
long="A window with a long title that runs on past what its caption can show at this width, and on"
cjk="受信トレイ — 邮件客户端 한국어 제목"
for dpi in 96 144; do
  Xvfb :78 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:78
  for i in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"
  n=0
  for title in "$long" "$cjk"; do
    n=$((n + 1))
    "$program" "$title" &
    look=$!
    id=$(xdotool search --sync --onlyvisible --name "." | head -1)
    sleep 1
    import -window "$id" "$out/paint_${dpi}_${n}_first.png"
    for size in "900 700" "300 200" "1100 900"; do
      xdotool windowsize "$id" $size
      sleep 1
      import -window "$id" "$out/paint_${dpi}_${n}_$(echo $size | tr ' ' x).png"
    done
    kill $look 2>/dev/null || true
    wait $look 2>/dev/null || true
  done
  kill $xvfb
  wait $xvfb 2>/dev/null || true
done
