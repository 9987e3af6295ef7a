#!/bin/sh
# Screenshots of the tree of 50,000 branches with its status bar (tests/x11
# tree_status) at 96 and at 144 dpi: tree_<dpi>.png in the folder given.
# Usage: tree_look.sh <tree_status program> [folder]
exec sh "$(dirname "$0")/look_shot.sh" "$1" "^Korvex tree test$" tree "${2:-.}"
