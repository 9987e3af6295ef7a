#!/bin/sh
# Runs mailboxes_overview (tests/x11) under an Xvfb of its own at 96 and at
# 144 dpi, clicks the "Mailboxes" branch and writes
# mailboxes_overview_<dpi>_<kind>.png into the folder given (default: the
# current one). Kinds: two (Home with counts, Work), scripts (a long name,
# CJK, Arabic, emoji), none (no mailbox) and many (10,000 mailboxes).
# Usage: mailboxes_overview_look.sh <mailboxes_overview program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
look_server_per_kind=yes
shot() {
  case $2 in
    two) unset OVERVIEW_MAILBOXES ;;
    scripts) export OVERVIEW_MAILBOXES="Home
The mailbox with a very long name that goes on and on past any usual width of a pane
東京の仕事用メール
البريد الشخصي
Post 📬 ✉️ 🎉" ;;
    none) export OVERVIEW_MAILBOXES="" ;;
    many) export OVERVIEW_MAILBOXES=10000 ;;
  esac
  work=$(mktemp -d)
  export XDG_DATA_HOME=$work XDG_CONFIG_HOME=$work
  look_start "$program" "$look_log"
  look_id=$(look_window "Ostrel$")
  look_ready "^ready" || look_ready "^ready" || true
  # The branch by the tree's keys (with many mailboxes it may lie out of
  # view): the first row, then the one below it.
  xdotool key ctrl+Home Down
  sleep 2
  import -window "$look_id" "$out/mailboxes_overview_${1}_$2.png"
  look_stop
  rm -rf "$work"
}
look_each "two scripts none many" shot
