#!/bin/sh
# Screenshots of the Import Messages window of the MAPI source at 96 and
# 144 dpi into the folder given.
# Usage: mapi_import_look.sh <mapi_import_look program> [folder]
set -e
exec sh "$(dirname "$0")/look_shot.sh" "$1" "^Import Messages$" mapi_import "${2:-.}"
