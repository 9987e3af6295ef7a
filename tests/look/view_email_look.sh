#!/bin/sh
# Runs view_email (tests/x11) under an Xvfb of its own at 96 and at 144 dpi
# with a message file and writes a screenshot of the window with its HTML
# tab and with its Text tab open, view_email_<dpi>_<tab>.png, into the
# folder given (default: the current one).
# Usage: view_email_look.sh <view_email program> <message file> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
message=$2
out=${3:-.}
look_screen=1280x1024x24
shot() {
  look_open "^Preview Test Email$" "$program" "$look_log" "$message" "$2"
  sleep 1
  import -window "$look_id" "$out/view_email_${1}_$2.png"
}
look_each "html text" shot
