#!/usr/bin/env bash
# The demo: installs what it needs, builds the five programs (no tests, no
# benchmarks) in build/demo and installs them, their manual pages and phone
# lists under build/demo/kit (so that they run as installed, from any
# folder), then
#  1. real speech: the recordings of pocketsphinx-testdata, fed at real time
#     through livedecode into hypdisplay, while lnascope -watch plots the
#     phones of each utterance, growing while it is spoken, and its final
#     picture when it ends, with the words under the phones when livedecode
#     writes word files;
#  2. the bundled sample data: the decoder stream in examples/ replayed
#     through hypdisplay, and lnascope on the bundled LNA file with its words.
# With a display the windows open for the user, who ends each with its Quit
# button; without one (DISPLAY unset or unusable) the viewers run on a
# virtual X server, a PNG picture of each window is saved and the demo ends by
# itself; of the live part it also saves a picture taken in the middle of an
# utterance and that utterance's final picture.  Needs no standard input.
# DEMO_DELAY=0 replays without pauses and feeds the recordings as fast as
# they decode.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh demo
build=build/demo
kit=$PWD/$build/kit
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPEECHKIT_TESTS=OFF -DSPEECHKIT_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX="$kit"
cmake --build "$build" -j"$(nproc)"
cmake --install "$build" >/dev/null
say_where() {
  echo
  echo "The five programs are in $kit/bin and their manual pages in $kit/share/man; to use them from here:"
  echo "  export PATH=\"$kit/bin:\$PATH\" MANPATH=\"$kit/share/man:\""
}

shots=$build/pictures
mkdir -p "$shots"
lnascope=$kit/bin/lnascope
hypdisplay=$kit/bin/hypdisplay
livedecode=$kit/bin/livedecode
xvfb=
viewer_pid=
capture_pid=
cleanup() {
  [ -z "$capture_pid" ] || kill "$capture_pid" 2>/dev/null || true
  [ -z "$viewer_pid" ] || kill "$viewer_pid" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# A display for the viewers: the user's, or a virtual one, which tells its
# number once it accepts clients.
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  own_display=1
else
  own_display=0
  rm -f "$shots/displayfd"
  : >"$shots/displayfd"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$shots/displayfd" </dev/null >"$shots/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    grep -q '^[0-9][0-9]*$' "$shots/displayfd" && break
    sleep 0.1
  done
  grep -q '^[0-9][0-9]*$' "$shots/displayfd" || { echo "Xvfb did not start: see $shots/xvfb.log" >&2; exit 1; }
  DISPLAY=":$(cat "$shots/displayfd")"
  export DISPLAY
  echo "no display here: the viewers run on the virtual display $DISPLAY"
fi

# Starts the viewer given as arguments and waits for its window.
window=
start_viewer() {
  echo "lnascope: $*"
  "$@" &
  viewer_pid=$!
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$viewer_pid" --class '^LNASCOPE$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$viewer_pid" 2>/dev/null || { echo "lnascope ended early" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$window" ] || { echo "lnascope's window did not appear" >&2; exit 1; }
}

# Saves a PNG picture of the viewer's window once it holds still for the
# given time (seconds between two looks).
take_picture() {
  local png=$1 pause=$2 previous= current
  for _ in $(seq 50); do
    sleep "$pause"
    xwd -silent -id "$window" >"$shots/window.xwd"
    current=$(md5sum <"$shots/window.xwd")
    [ "$current" = "$previous" ] && break
    previous=$current
  done
  xwdtopnm "$shots/window.xwd" 2>/dev/null | pnmtopng >"$png"
  rm -f "$shots/window.xwd"
}

# Ends the viewer: on the user's display the user presses Quit; on the virtual
# one a picture of the window is taken once it holds still, saved as PNG, and
# the Quit button (below Display) is clicked.
finish_viewer() {
  local png=$1
  if [ "$own_display" -eq 1 ]; then
    echo "lnascope: the window is open on $DISPLAY; press its Quit button to go on"
    wait "$viewer_pid" || true
    viewer_pid=
    return
  fi
  take_picture "$png" 0.2
  echo "lnascope: picture of its window saved to $png"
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
}

# The number of utterances in an LNA file of 40 phones (its flagged frames).
lna_utterances() {
  if [ -s "$1" ]; then
    od -An -v -w41 -tu1 "$1" | awk '$1 >= 128 { n++ } END { print n + 0 }'
  else
    echo 0
  fi
}

# On the virtual display, while the recordings play: once last.lna holds a
# partial picture of 3 s or more (unflagged), a picture of the viewer is
# saved, and the utterance's number (one more than the utterances whole in
# all.lna, counted before and after the look) goes to mid-utterance.
capture_mid_utterance() {
  local snap=$shots/snap.lna size flag done_before
  for _ in $(seq 1200); do
    sleep 0.05
    done_before=$(lna_utterances "$shots/all.lna")
    cp "$shots/last.lna" "$snap" 2>/dev/null || continue
    size=$(stat -c %s "$snap")
    [ $((size % 41)) -eq 0 ] && [ "$size" -ge $((300 * 41)) ] || continue
    flag=$(tail -c 41 "$snap" | od -An -N1 -tu1 | tr -d ' ')
    [ "$flag" -eq 0 ] && [ "$(lna_utterances "$shots/all.lna")" -eq "$done_before" ] || continue
    take_picture "$shots/livedecode-during.png" 0.05
    echo $((done_before + 1)) >"$shots/mid-utterance"
    break
  done
  rm -f "$snap"
}

# 1. Real speech.  livedecode replaces last.lna with each picture of the
# utterance being spoken, by renaming a finished file over it: a partial one
# every 200 ms of audio, the final one when the utterance ends; the watching
# viewer redraws at each rename.  all.lna gets every final picture.
testdata=/usr/share/pocketsphinx/test/data
recordings=("$testdata/goforward.raw" "$testdata"/librivox/*.wav)
pace=(-pace)
[ "${DEMO_DELAY:-}" = 0 ] && pace=()
rm -f "$shots/last.lna" "$shots/all.lna" "$shots/last.ctm" "$shots/all.ctm" "$shots/mid-utterance" \
  "$shots/livedecode-during.png" "$shots/livedecode-after.png"
# The words go under the phones: livedecode writes them beside its LNA
# files, last.ctm with each picture, all.ctm with each final one.
live_words=(-word_file "$shots/last.ctm" -word_all "$shots/all.ctm")
live_viewer_words=(-word_file "$shots/last.ctm")
after_viewer_words=(-word_file "$shots/all.ctm")
: >"$shots/last.ctm"  # no words yet, rather than a missing file
start_viewer "$lnascope" -watch -utterance last -num_phones 40 -ortho_file livedecode/phones.txt \
  -lna_file "$shots/last.lna" "${live_viewer_words[@]}" -draw_seg -colour
if [ "$own_display" -eq 0 ] && [ ${#pace[@]} -gt 0 ]; then
  capture_mid_utterance &
  capture_pid=$!
fi
# On a terminal, each utterance keeps one block of lines that shows its
# current hypothesis (-inplace); to a pipe or a file, the one-line display.
inplace=()
[ -t 1 ] && inplace=(-inplace)
echo "livedecode: ${#recordings[@]} recordings of pocketsphinx-testdata${pace:+, at real time}, into hypdisplay" \
  "${inplace[@]}"
"$livedecode" "${pace[@]}" -lna_file "$shots/last.lna" -lna_all "$shots/all.lna" "${live_words[@]}" \
  "${recordings[@]}" |
  "$hypdisplay" "${inplace[@]}"
if [ -n "$capture_pid" ]; then
  kill "$capture_pid" 2>/dev/null || true
  wait "$capture_pid" 2>/dev/null || true
  capture_pid=
fi
finish_viewer "$shots/livedecode.png"
# The utterance pictured in its middle, now whole: its final picture.
if [ -s "$shots/mid-utterance" ]; then
  utterance=$(cat "$shots/mid-utterance")
  echo "lnascope: a picture taken during utterance $utterance saved to $shots/livedecode-during.png"
  start_viewer "$lnascope" -num_phones 40 -ortho_file livedecode/phones.txt -lna_file "$shots/all.lna" \
    "${after_viewer_words[@]}" -utterance "$utterance" -draw_seg -colour
  finish_viewer "$shots/livedecode-after.png"
fi

# 2. The bundled sample data.  The decoder stream is replayed a line at a
# time, as a decoder would send it, so that the words can be seen arriving
# and being revised; DEMO_DELAY sets the pause between lines in seconds.
replay() {
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    printf '%s\n' "$line"
    sleep "${DEMO_DELAY:-0.12}"
  done <"$1"
}
echo
echo "hypdisplay: replaying examples/decoder-stream.txt"
replay examples/decoder-stream.txt | "$hypdisplay"
# The first utterance of the bundled LNA file (the forecast's opening words),
# with its words under the phones, segment boundaries and the best phone in
# red.
echo
start_viewer "$lnascope" -ortho_file examples/phones.txt -lna_file examples/weather.lna \
  -word_file examples/weather.ctm -draw_seg -colour
finish_viewer "$shots/lnascope.png"
say_where
