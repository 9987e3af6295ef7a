#!/bin/sh
# Screenshots of a list renaming its second entry in place (tests/x11
# list_edit: Latin, Chinese and Arabic entries) at 96 and at 144 dpi:
# list_edit_<dpi>.png in the folder given.
# Usage: list_edit_look.sh <list_edit program> [folder]
LIST_EDIT_LOOK=1 exec sh "$(dirname "$0")/look_shot.sh" "$1" "^Korvex list edit test$" list_edit "${2:-.}"
