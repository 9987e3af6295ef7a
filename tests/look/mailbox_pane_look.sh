#!/bin/sh
# Runs mailbox_pane (tests/x11) under an Xvfb of its own at 96 and at 144
# dpi with an Inbox of three messages, the second one clicked, and writes
# mailbox_pane_<dpi>_right.png (the preview on the right) and
# mailbox_pane_<dpi>_hidden.png (F4: no preview) and
# mailbox_pane_<dpi>_table.png (F2: the table viewer) into the folder given
# (default: the current one).
# Usage: mailbox_pane_look.sh <mailbox_pane program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
look_screen=1280x1024x24
look_server_per_kind=yes
work=$(mktemp -d)
n=0
for s in "Quarterly report|Tue, 01 Dec 2026 09:30:00 +0000" "Lunch on Friday|Sun, 01 Nov 2026 12:00:00 +0000" \
  "Server maintenance|Thu, 01 Oct 2026 18:15:00 +0000"; do
  printf 'From: Alice Example <alice@example.test>\r\nTo: Bob <bob@example.net>\r\nSubject: %s\r\nDate: %s\r\n\r\nAbout %s.\r\n' \
    "${s%%|*}" "${s#*|}" "${s%%|*}" > "$work/m$n.eml"
  n=$((n + 1))
done
shot() {
  rm -rf "$work/box"
  look_open "^Mailbox Pane Test$" "$program" "$look_log" "$work/box" "$work/m0.eml" "$work/m1.eml" "$work/m2.eml"
  place=$(look_place row1)
  xdotool mousemove ${place% *} ${place#* } click 1
  sleep 1
  if [ "$2" = hidden ]; then
    xdotool key F4
    sleep 1
  fi
  if [ "$2" = table ]; then
    xdotool key F2
    sleep 1
  fi
  import -window "$look_id" "$out/mailbox_pane_${1}_$2.png"
}
look_each "right hidden table" shot
rm -rf "$work"
