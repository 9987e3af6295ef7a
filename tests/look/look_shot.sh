#!/bin/sh
# Runs a look program under an Xvfb of its own at 96 and at 144 dpi and
# writes a screenshot of each, <name>_<dpi>.png, into the folder given
# (default: the current one), cropped when a crop geometry is given.
# Usage: look_shot.sh <program> <window title> <name> [folder] [crop]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
title=$2
name=$3
out=${4:-.}
crop=${5:-}
look_screen=1600x1200x24
shot() {
  look_start "$program"
  look_window "$title" >/dev/null
  sleep 1
  if [ -n "$crop" ]; then
    import -window root -crop "$crop" "$out/${name}_$1.png"
  else
    import -window root "$out/${name}_$1.png"
  fi
}
look_each "" shot
