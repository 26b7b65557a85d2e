#!/usr/bin/env bash
# The demo: installs what it needs, builds everything, replays the bundled
# decoder stream through hypdisplay, then opens lnascope on the bundled LNA
# file.  With a display the window opens for the user; without one (DISPLAY
# unset or unusable) the viewer runs on a virtual X server, a PNG picture of
# its window is saved and the demo ends by itself.  Needs no standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/plain -j"$(nproc)"
echo "built: build/plain/slib/libslib.a"

# hypdisplay: replay the bundled decoder stream a line at a time, as a decoder
# would send it, so that the words can be seen arriving and being revised.
# DEMO_DELAY sets the pause between lines in seconds (0 for no pause).
replay() {
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    printf '%s\n' "$line"
    sleep "${DEMO_DELAY:-0.12}"
  done <"$1"
}
echo "hypdisplay: replaying examples/decoder-stream.txt"
replay examples/decoder-stream.txt | build/plain/hypdisplay/hypdisplay

# lnascope: the first utterance of the bundled LNA file (the forecast's
# opening words), with segment boundaries and the best phone in red.
viewer=(build/plain/lnascope/lnascope -ortho_file examples/phones.txt -lna_file examples/weather.lna -draw_seg -colour)
echo
echo "lnascope: ${viewer[*]}"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "lnascope: the window is open on $DISPLAY; press its Quit button to end the demo"
  "${viewer[@]}"
  exit 0
fi

# No display: a virtual one, which tells its number once it accepts clients.
shots=build/plain/demo
mkdir -p "$shots"
rm -f "$shots/displayfd"
: >"$shots/displayfd"
xvfb=
viewer_pid=
cleanup() {
  [ -z "$viewer_pid" ] || kill "$viewer_pid" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$shots/displayfd" </dev/null >"$shots/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  grep -q '^[0-9][0-9]*$' "$shots/displayfd" && break
  sleep 0.1
done
grep -q '^[0-9][0-9]*$' "$shots/displayfd" || { echo "Xvfb did not start: see $shots/xvfb.log" >&2; exit 1; }
DISPLAY=":$(cat "$shots/displayfd")"
export DISPLAY
echo "lnascope: no display here; running it on the virtual display $DISPLAY"

"${viewer[@]}" &
viewer_pid=$!
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^lnascope$' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  kill -0 "$viewer_pid" 2>/dev/null || { echo "lnascope ended early" >&2; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "lnascope's window did not appear" >&2; exit 1; }
# The first exposure draws the plot: the picture is taken once it holds still.
previous=
for _ in $(seq 50); do
  sleep 0.2
  xwd -silent -id "$window" >"$shots/lnascope.xwd"
  current=$(md5sum <"$shots/lnascope.xwd")
  [ "$current" = "$previous" ] && break
  previous=$current
done
xwdtopnm "$shots/lnascope.xwd" 2>/dev/null | pnmtopng >"$shots/lnascope.png"
rm -f "$shots/lnascope.xwd"
echo "lnascope: picture of its window saved to $shots/lnascope.png"

# Quit, as a user would: the button below Display.
xdotool mousemove --window "$window" 60 41 click 1
for _ in $(seq 50); do
  kill -0 "$viewer_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$viewer_pid" 2>/dev/null; then
  echo "lnascope: still running after Quit; stopping it" >&2
  kill "$viewer_pid"
elif wait "$viewer_pid"; then
  echo "lnascope: closed with its Quit button"
fi
viewer_pid=
