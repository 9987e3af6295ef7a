#!/bin/sh
# Screenshots of the send preview (a UTF-8 HTML message with an embedded
# picture) and of the template help's function and variable choices, at 96
# and 144 dpi, into the folder given: send_preview_<kind>_<dpi>.png.
# Usage: send_preview_look.sh <send_preview program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
look_screen=1600x1200x24
shot() {
  case $2 in
    preview) title="^Preview$" ;;
    function) title="^Insert Q-Merge Function$" ;;
    variable) title="^Insert Predefined Variable$" ;;
  esac
  look_open "$title" "$program" "$look_log" "$2"
  sleep 1
  import -window root "$out/send_preview_$2_$1.png"
}
look_each "preview function variable" shot
