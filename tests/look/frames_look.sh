#!/bin/sh
# Runs frames_look under an Xvfb of its own at 96 and at 144 dpi, with the
# default skin and with the skin file given, and writes a screenshot of
# each into the folder given (default: the current one).
# Usage: frames_look.sh <frames_look program> <skin file> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
skin=$2
out=${3:-.}
look_screen=1600x1200x24
look_server_per_kind=yes
shot() {
  if [ "$2" = default ]; then look_start "$program"; else look_start "$program" "$skin"; fi
  look_window "Frames and borders" >/dev/null
  sleep 1
  import -window root "$out/frames_${1}_$2.png"
}
look_each "default other" shot
