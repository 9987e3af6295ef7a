#!/bin/sh
# Screenshots of the Mailbox Properties dialog at 96 and 144 dpi into the
# folder given, one for each of its seven tabs.
# Usage: mailbox_properties_look.sh <mailbox_properties_look program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
look_screen=1600x1200x24
shot() {
  look_start "$program" "$2"
  look_window "^Mailbox Properties: " >/dev/null
  sleep 1
  import -window root "$out/mailbox_properties_$2_$1.png"
}
look_each "${kinds:-0 1 2 3 4 5 6}" shot
