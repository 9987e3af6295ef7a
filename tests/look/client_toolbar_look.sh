#!/bin/sh
# Screenshots of the client's toolbar pictures as a new user sees them (an
# empty data folder of its own): the main window with the buttons shown at
# first, then the toolbar's Customize window, opened from the Client menu,
# which lists every button with its picture; at 96 and at 144 dpi. Writes
# client_toolbar_<dpi>.png and client_toolbar_customize_<dpi>.png into the
# folder given (default: the current one).
# Usage: client_toolbar_look.sh <ostrel program> [folder]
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
  import -window root "$out/client_toolbar_$1.png"
  # Client menu, "Customize toolbar": the last option but one.
  xdotool key alt+c
  sleep 1
  xdotool key Up Up Return
  sleep 2
  import -window root "$out/client_toolbar_customize_$1.png"
}
look_each "" shot
rm -rf "$home"
