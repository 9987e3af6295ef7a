#!/bin/sh
# Screenshots of the lists (tests/x11 list_scroll: 10,000 entries with
# Chinese and Arabic texts, an empty list, a check list) at 96 and at 144
# dpi: list_<dpi>.png in the folder given.
# Usage: list_look.sh <list_scroll program> [folder]
exec sh "$(dirname "$0")/look_shot.sh" "$1" "^Korvex list test$" list "${2:-.}"
