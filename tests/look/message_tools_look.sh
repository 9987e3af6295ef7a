#!/bin/sh
# Screenshots of the message tools' windows (Redirect, Resend,
# Encrypt/Decrypt and its Busy question) at 96 and 144 dpi into the folder given.
# Usage: message_tools_look.sh <message_tools_look program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  case $2 in
    resend) title="^Resend$" ;;
    crypt) title="^Encrypt/Decrypt$" ;;
    busy) title="^Busy$" ;;
    *) title="^Redirect$" ;;
  esac
  look_start "$program" "$2"
  look_window "$title" >/dev/null
  sleep 1
  import -window root "$out/tools_$2_$1.png"
}
look_each "redirect resend crypt busy" shot
