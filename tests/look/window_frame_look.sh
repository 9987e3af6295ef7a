#!/bin/sh
# Screenshots of window_frame_look at 96 and 144 dpi into the folder given.
# Usage: window_frame_look.sh <window_frame_look program> [folder]
exec sh "$(dirname "$0")/look_shot.sh" "$1" "Frame look" window_frame "${2:-.}" 1200x480+0+0
