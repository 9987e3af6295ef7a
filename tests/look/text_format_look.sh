#!/bin/sh
# Screenshots of the Text Format window at 96 and 144 dpi into the folder
# given.
# Usage: text_format_look.sh <text_format_look program> [folder]
exec sh "$(dirname "$0")/look_shot.sh" "$1" "^Text Format$" text_format "${2:-.}"
