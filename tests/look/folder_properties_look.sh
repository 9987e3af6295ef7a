#!/bin/sh
# Screenshots of the Folder Properties dialog at 96 and 144 dpi into the
# folder given: a user folder, the Outbox and a subfolder.
# Usage: folder_properties_look.sh <folder_properties_look program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  look_start "$program" "$2"
  look_window "^Folder Properties$" >/dev/null
  sleep 1
  import -window root "$out/folder_properties_$2_$1.png"
}
look_each "${kinds:-user outbox sub}" shot
