#!/bin/sh
# Starts and stops the virtual X server that lnascope's tests share.
#   xvfb.sh start DIR   starts Xvfb on a display it picks itself (-displayfd)
#                       and leaves in DIR: display (the display name), pid, an
#                       empty resource file and an empty resource folder
#   xvfb.sh stop DIR    stops it
set -eu
action=$1
dir=$2

case $action in
start)
  rm -rf "$dir"
  mkdir -p "$dir/no-resources"
  : >"$dir/empty-resources"
  : >"$dir/displayfd"
  # Its own session, and every descriptor redirected, so that the test
  # driver does not wait for it; it writes the display number to descriptor 3
  # once it accepts connections.
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    </dev/null >"$dir/xvfb.log" 2>&1 3>"$dir/displayfd" &
  echo $! >"$dir/pid"
  tries=0
  while ! grep -q '^[0-9][0-9]*$' "$dir/displayfd"; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ] || ! kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
      echo "Xvfb did not start:" >&2
      cat "$dir/xvfb.log" >&2
      exit 1
    fi
    sleep 0.05
  done
  echo ":$(cat "$dir/displayfd")" >"$dir/display"
  echo "Xvfb running on $(cat "$dir/display")"
  ;;
stop)
  [ -f "$dir/pid" ] || exit 0
  pid=$(cat "$dir/pid")
  if [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = Xvfb ]; then
    kill "$pid"
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ $tries -lt 100 ]; do
      tries=$((tries + 1))
      sleep 0.05
    done
  fi
  rm -f "$dir/pid" "$dir/display"
  ;;
*)
  echo "usage: xvfb.sh start|stop DIR" >&2
  exit 2
  ;;
esac
