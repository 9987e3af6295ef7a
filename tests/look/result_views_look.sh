#!/bin/sh
# Runs result_views (tests/x11) under an Xvfb of its own at 96 and at 144
# dpi with plain, long, Chinese and Arabic banner texts and writes a
# screenshot of the window for each, result_views_<dpi>_<kind>.png, into
# the folder given (default: the current one).
# Usage: result_views_look.sh <result_views program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
shot() {
  look_open "^Korvex result views$" "$program" "$look_log" "$2"
  sleep 1
  import -window "$look_id" "$out/result_views_${1}_$2.png"
}
look_each "plain long chinese arabic" shot
