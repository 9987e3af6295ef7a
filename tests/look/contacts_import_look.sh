#!/bin/sh
# Screenshots of the contact import wizard and of the import's field map at
# 96 and 144 dpi into the folder given.
# Usage: contacts_import_look.sh <contacts_import_look program> [folder]
set -e
sh "$(dirname "$0")/look_shot.sh" "$1" "^Import Contacts$" contacts_import_wizard "${2:-.}"
CONTACTS_LOOK=map exec sh "$(dirname "$0")/look_shot.sh" "$1" "^Import Contacts:  Field Map$" contacts_field_map "${2:-.}"
