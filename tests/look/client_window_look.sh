#!/bin/sh
# Screenshots of the client's main window as a new user first sees it (an
# empty data folder of its own): the menu bar, the toolbar, the navigation
# tree and the chosen branch's pane, at 96 and at 144 dpi. Writes
# client_window_<dpi>.png into the folder given (default: the current one).
# Usage: client_window_look.sh <ostrel program> [folder]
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
  look_window "Ostrel" >/dev/null
  sleep 1
  import -window root "$out/client_window_$1.png"
}
look_each "" shot
rm -rf "$home"
