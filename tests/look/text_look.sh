#!/bin/sh
# Screenshots of text_look at 96 and 144 dpi into the folder given.
# Usage: text_look.sh <text_look program> [folder]
exec sh "$(dirname "$0")/look_shot.sh" "$1" "Text layout and HTML" text "${2:-.}"
