#!/bin/sh
# Screenshots of glyphs_look at 96 and 144 dpi into the folder given.
# Usage: glyphs_look.sh <glyphs_look program> [folder]
exec sh "$(dirname "$0")/look_shot.sh" "$1" "Glyphs and skin elements" glyphs "${2:-.}"
