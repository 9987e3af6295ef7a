#!/bin/sh
# Screenshots of the client's menus as a new user opens them with the
# keyboard (an empty data folder of its own): File, Client, Mailbox and
# Message, each opened with Alt and its underlined letter, at 96 and at 144
# dpi. Writes client_menu_<letter>_<dpi>.png into the folder given (default:
# the current one).
# Usage: client_menus_look.sh <ostrel program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
home=$(mktemp -d)
look_screen=1600x1000x24
shot() {
  rm -rf "$home/user"
  mkdir -p "$home/user/data" "$home/user/config/Korvex" "$home/user/run"
  # A user who has run the program before: no first-run skin choice.
  printf '[Korvex]\nVersion=15.0\n' >"$home/user/config/Korvex/globals.ini"
  chmod 700 "$home/user/run"
  HOME=$home/user XDG_DATA_HOME=$home/user/data XDG_CONFIG_HOME=$home/user/config \
    XDG_RUNTIME_DIR=$home/user/run look_start "$program"
  id=$(look_window "Ostrel")
  # The window is mapped and painted before it takes the keyboard.
  sleep 1
  xdotool windowfocus --sync "$id"
  for letter in f c x m; do
    xdotool key "alt+$letter"
    sleep 1
    import -window root "$out/client_menu_${letter}_$1.png"
    xdotool key Escape
    sleep 0.5
  done
}
look_each "" shot
rm -rf "$home"
