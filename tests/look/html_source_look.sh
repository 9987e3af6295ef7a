#!/bin/sh
# Screenshots of the HTML source editor at 96 and 144 dpi into the folder
# given: its text (long lines, CJK, Arabic, emoji) and the Tools button,
# its context menu over that text, and the menu of an empty editor.
# Usage: html_source_look.sh <html_source_look program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  look_start "$program" "$2"
  look_window "^HTML source editor$" >/dev/null
  sleep 1
  import -window root "$out/html_source_${2:-text}_$1.png"
}
look_each "${kinds:-text menu empty}" shot
