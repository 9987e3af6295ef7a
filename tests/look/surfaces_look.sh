#!/bin/sh
# Screenshots of surfaces_look at 96 and 144 dpi into the folder given.
# Usage: surfaces_look.sh <surfaces_look program> [folder]
exec sh "$(dirname "$0")/look_shot.sh" "$1" "Skin surfaces" surfaces "${2:-.}"
