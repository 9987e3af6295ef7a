#!/bin/sh
# Runs contacts_pane (tests/x11) under an Xvfb of its own at 96 and at 144
# dpi, on the "Contacts" branch with a contact whose every field is filled,
# and writes contacts_pane_<dpi>_<page>.png for each of the editor's five
# pages into the folder given (default: the current one).
# Usage: contacts_pane_look.sh <contacts_pane program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
look_server_per_kind=yes
shot() {
  case $2 in
    name) page=0 ;; contact) page=1 ;; work) page=2 ;; other) page=3 ;; custom) page=4 ;;
  esac
  work=$(mktemp -d)
  export XDG_DATA_HOME=$work XDG_CONFIG_HOME=$work XDG_RUNTIME_DIR=$work CONTACTS_LOOK_PAGE=$page
  look_start "$program" "$look_log"
  look_id=$(look_window "Ostrel$")
  look_ready "^contacts " || look_ready "^contacts " || true
  import -window "$look_id" "$out/contacts_pane_${1}_$2.png"
  look_stop
  rm -rf "$work"
}
look_each "name contact work other custom" shot
