#!/bin/sh
# The Interface menu as a new user meets it, at 96 and at 144 dpi: the
# first-run skin choice over the main window (Air and the first font
# chosen, then OK with Enter), the client's Interface menu, and the skin
# stepped with Ctrl+F11. Writes interface_<step>_<dpi>.png into the folder
# given (default: the current one).
# Usage: interface_menu_look.sh <ostrel program> [folder]
set -e
. "$(dirname "$0")/look_lib.sh"
program=$1
out=${2:-.}
home=$(mktemp -d)
look_screen=1600x1000x24

shot() {
  dpi=$1
  rm -rf "$home/user"
  mkdir -p "$home/user/data" "$home/user/config" "$home/user/run"
  chmod 700 "$home/user/run"
  HOME=$home/user XDG_DATA_HOME=$home/user/data XDG_CONFIG_HOME=$home/user/config \
    XDG_RUNTIME_DIR=$home/user/run look_start "$program"
  first=$(look_window "^First-Run$")
  sleep 1
  import -window root "$out/interface_first_run_$dpi.png"
  xdotool windowfocus --sync "$first"
  # Air is the first skin; the font drop-down follows the list.
  xdotool key Home
  sleep 1
  xdotool key Tab Down Down Return
  sleep 1
  import -window root "$out/interface_first_run_air_$dpi.png"
  # Enter in the closed drop-down is the default button's: OK.
  xdotool key Return
  main=$(look_window "Ostrel$")
  sleep 1
  xdotool windowfocus --sync "$main"
  xdotool key alt+i
  sleep 1
  import -window root "$out/interface_menu_$dpi.png"
  xdotool key Escape
  sleep 0.5
  xdotool windowfocus --sync "$main"
  xdotool key ctrl+F11
  sleep 1.5
  import -window root "$out/interface_next_skin_$dpi.png"
}
look_each "" shot
rm -rf "$home"
