#!/bin/sh
# Export Settings and then Import Settings run whole in a fresh home, with
# their own windows, at 96 and 144 dpi: screenshots of the export dialog,
# the export's report, the import dialog and "Import complete." into the
# folder given. The file dialogs are answered by the program.
# Usage: setup_transfer_flow_look.sh <setup_transfer_look program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
home=$(mktemp -d)
shot() {
  rm -rf "$home"/*
  mkdir -p "$home/config" "$home/data"
  XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" SETUP_LOOK=flow SETUP_LOOK_ZIP="$home/export.zip" \
    look_start sh -c "exec \"$program\" >\"$look_log\" 2>&1"
  look_window "^Export Settings$" >/dev/null
  sleep 1
  import -window root "$out/flow_export_$1.png"
  xdotool key Return
  look_ready "^export result"
  sleep 1
  import -window root "$out/flow_export_result_$1.png"
  xdotool key Return
  look_ready "^import dialog with"
  sleep 1
  import -window root "$out/flow_import_$1.png"
  xdotool key Return
  look_ready "^import result"
  sleep 1
  import -window root "$out/flow_import_result_$1.png"
  xdotool key Return
  look_ready "^imported"
}
look_each "" shot
rm -rf "$home"
