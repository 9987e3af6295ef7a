#!/bin/sh
# Screenshots of the folder commands' windows (Create Folder, Delete Folder,
# Empty Folder, Search Messages, the Import Messages source, Move Folder,
# Mailbox Load Error, Change Local Storage) at 96 and 144
# dpi into the folder given.
# Usage: folder_commands_look.sh <folder_commands_look program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  case $2 in
    delete) title="^Delete Folder$" ;;
    empty) title="^Empty Folder$" ;;
    search) title="^Search Messages$" ;;
    source) title="^Import Messages$" ;;
    move) title="^Move Folder$" ;;
    loaderror) title="^Mailbox Load Error$" ;;
    storage) title="^Change Local Storage$" ;;
    *) title="^Create Folder$" ;;
  esac
  look_start "$program" "$2"
  look_window "$title" >/dev/null
  sleep 1
  import -window root "$out/folder_$2_$1.png"
}
look_each "create delete empty search source move loaderror storage" shot
