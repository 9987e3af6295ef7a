#!/bin/sh
# Runs paint_look under an Xvfb of its own at 96 and at 144 dpi, with a
# long title and a CJK one, resizes its window with xdotool (larger, then
# smaller, then larger again) and writes a screenshot of the window after
# each step into the folder given (default: the current one).
# Usage: paint_look.sh <paint_look program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
long="A window with a long title that runs on past what its caption can show at this width, and on"
cjk="受信トレイ — 邮件客户端 한국어 제목"
# Kind 1 is the long title, kind 2 the CJK one.
shot() {
  dpi=$1
  n=$2
  if [ "$n" = 1 ]; then look_start "$program" "$long"; else look_start "$program" "$cjk"; fi
  id=$(look_window --onlyvisible ".")
  sleep 1
  import -window "$id" "$out/paint_${dpi}_${n}_first.png"
  for size in "900 700" "300 200" "1100 900"; do
    xdotool windowsize "$id" $size
    sleep 1
    import -window "$id" "$out/paint_${dpi}_${n}_$(echo $size | tr ' ' x).png"
  done
}
look_each "1 2" shot
