#!/bin/sh
# Screenshots of the HTML editor's Image Properties, Search and Replace,
# Table Properties, List Properties, Insert Pie Chart (and its preview) and
# Insert Symbol windows at 96 and 144 dpi into the
# folder given.
# Usage: editor_dialogs_look.sh <editor_dialogs_look program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
look_screen=1600x1200x24
shot() {
  case $2 in
    search) title="^Search and Replace$" ;;
    table) title="^Table Properties$" ;;
    list) title="^List Properties$" ;;
    pie) title="^Insert Pie Chart$" ;;
    symbol) title="^Unicode Character Map$" ;;
    pie-preview) title="^Preview Pie Chart$" ;;
    *) title="^Image Properties$" ;;
  esac
  look_start "$program" "$2"
  look_window "$title" >/dev/null
  sleep 1
  import -window root "$out/editor_$2_$1.png"
}
look_each "image search table list pie pie-preview symbol" shot
