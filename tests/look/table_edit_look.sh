#!/bin/sh
# Screenshots of a table with the drop-down editor open over its second
# row's "Colour" cell (tests/x11 table_edit) at 96 and at 144 dpi:
# table_edit_<dpi>.png in the folder given.
# Usage: table_edit_look.sh <table_edit program> [folder]
TABLE_EDIT_LOOK=1 exec sh "$(dirname "$0")/look_shot.sh" "$1" "^Korvex table edit test$" table_edit "${2:-.}"
