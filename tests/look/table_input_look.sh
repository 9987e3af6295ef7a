#!/bin/sh
# Screenshots of a table with rows 2 to 5 selected and row 4 current
# (tests/x11 table_input) at 96 and at 144 dpi: table_input_<dpi>.png in
# the folder given.
# Usage: table_input_look.sh <table_input program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  look_open "^Korvex table input test$" "$program" "$look_log" select
  import -window root -crop 660x500+90+90 "$out/table_input_$1.png"
}
look_each "" shot
