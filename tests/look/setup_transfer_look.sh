#!/bin/sh
# Screenshots of the Export Settings, Import Settings and Trash Day dialogs
# at 96 and 144 dpi into the folder given.
# Usage: setup_transfer_look.sh <setup_transfer_look program> [folder]
set -e
sh "$(dirname "$0")/look_shot.sh" "$1" "^Export Settings$" export_settings "${2:-.}"
SETUP_LOOK=import sh "$(dirname "$0")/look_shot.sh" "$1" "^Import Settings$" import_settings "${2:-.}"
SETUP_LOOK=trash exec sh "$(dirname "$0")/look_shot.sh" "$1" "^Trash Day$" trash_day "${2:-.}"
