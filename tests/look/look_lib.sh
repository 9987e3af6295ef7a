# The steps every look script shares (POSIX sh, sourced with
# . "$(dirname "$0")/look_lib.sh"): each dpi, 96 then 144, gets an Xvfb of
# its own with Xft.dpi set to it; the script's shot function then starts
# the program, brings it to a state and takes its screenshots, and the
# program and the server are stopped after it.
#
#   look_screen=WxHxD        the server's screen (before look_each;
#                            default 1280x1024x24)
#   look_server_per_kind=yes a fresh server for each kind as well
#   look_each "KINDS" SHOT   calls SHOT DPI KIND for each dpi and each kind
#                            (once per dpi, KIND empty, when KINDS is empty)
# and for the shot function:
#   $look_log                a fresh empty file for the program's log
#   look_start PROGRAM ARG…  starts it on the server with KORVEX_DISPLAY=x11
#                            (its pid in $look)
#   look_window [OPTION…] TITLE
#                            waits for a window whose name matches TITLE
#                            and prints its id
#   look_ready [PATTERN]     waits (5 s at most) for a log line matching
#                            PATTERN (default: ^ready)
#   look_place NAME          the place the program logged last for NAME:
#                            what follows "place NAME " on its line
#   look_open TITLE PROGRAM ARG…
#                            look_start, then its window's id in $look_id
#                            once the window is there and "ready" logged

look_screen=1280x1024x24
look_server_per_kind=
look=
xvfb=
look_log=
# A display number of its own, so that two runs side by side do not meet.
look_display=$((100 + $$ % 400))

# What it started goes whatever happens, an interrupt included.
look_cleanup() {
  kill $look $xvfb 2>/dev/null || true
  [ -z "$look_log" ] || rm -f "$look_log"
}
trap look_cleanup EXIT
trap 'exit 130' INT TERM HUP

look_server_start() {
  Xvfb :$look_display -screen 0 "$look_screen" -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:$look_display
  for i in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$1"
}

look_server_stop() {
  kill $xvfb
  wait $xvfb 2>/dev/null || true
  xvfb=
}

look_start() {
  KORVEX_DISPLAY=x11 "$@" &
  look=$!
}

look_stop() {
  if [ -n "$look" ]; then
    kill $look 2>/dev/null || true
    wait $look 2>/dev/null || true
    look=
  fi
  rm -f "$look_log"
  look_log=
}

look_window() {
  eval "look_title=\${$#}"
  # Every argument but the last goes to the search as an option.
  look_n=$#
  while [ $look_n -gt 1 ]; do
    set -- "$@" "$1"
    shift
    look_n=$((look_n - 1))
  done
  shift
  xdotool search --sync "$@" --name "$look_title" | head -1
}

look_ready() {
  for i in $(seq 50); do grep -q "${1:-^ready}" "$look_log" && break; sleep 0.1; done
}

look_place() {
  grep "^place $1 " "$look_log" | tail -1 | cut -d' ' -f3-
}

look_open() {
  look_title_wanted=$1
  shift
  look_start "$@"
  look_id=$(look_window "$look_title_wanted")
  look_ready
}

look_shoot() {
  look_log=$(mktemp)
  "$1" "$2" "$3"
  look_stop
}

look_each() {
  for look_dpi in 96 144; do
    if [ "$look_server_per_kind" = yes ] && [ -n "$1" ]; then
      for look_kind in $1; do
        look_server_start $look_dpi
        look_shoot "$2" $look_dpi "$look_kind"
        look_server_stop
      done
    else
      look_server_start $look_dpi
      if [ -n "$1" ]; then
        for look_kind in $1; do look_shoot "$2" $look_dpi "$look_kind"; done
      else
        look_shoot "$2" $look_dpi ""
      fi
      look_server_stop
    fi
  done
}
