#!/bin/sh
# Screenshots of a tree renaming "Home" in place (tests/x11 tree_edit) at
# 96 and at 144 dpi: tree_edit_<dpi>.png in the folder given.
# Usage: tree_edit_look.sh <tree_edit program> [folder]
TREE_EDIT_LOOK=1 exec sh "$(dirname "$0")/look_shot.sh" "$1" "^Korvex tree edit test$" tree_edit "${2:-.}"
