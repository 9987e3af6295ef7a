#!/bin/sh
# Screenshots of the Customize Toolbar window (tests/x11 toolbar_customize)
# at 96 and at 144 dpi, opened over its docked toolbar: the table of the
# toolbar's buttons with their Visible and Last in Group boxes, the Move,
# Reset and menu buttons under it, the Appearance, Size and Rows lines and
# OK and Cancel. Writes toolbar_customize_<dpi>.png into the folder given
# (default: the current one).
# Usage: toolbar_customize_look.sh <toolbar_customize program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  look_open "^Korvex toolbar customize test$" "$program" "$look_log" open
  look_ready "^customize open"
  sleep 1
  import -window root "$out/toolbar_customize_$1.png"
}
look_each "" shot
