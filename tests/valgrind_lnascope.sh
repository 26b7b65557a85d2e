#!/bin/sh
# lnascope from end to end under valgrind memcheck, on a virtual X server:
# the sample LNA file, watched, with segment boundaries and colour, three
# presses of Display with the toggles changed in between, the window unmapped
# and mapped again (an exposure), the file replaced by a shorter one (renamed
# over it) and then rewritten in place with a frame cut short (said once, the
# picture kept), then Quit.  It must end with status 0 with no invalid
# read or write, no use of uninitialised bytes and nothing definitely lost.
#   valgrind_lnascope.sh LNASCOPE SOURCE_DIR WORK_DIR XVFB_FIXTURE
set -eu
lna=$1 source=$2 work=$3 xvfb=$4
x=$work/x

rm -rf "$work"
mkdir -p "$work"
"$xvfb" start "$x" >/dev/null
pid=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  "$xvfb" stop "$x"
}
trap cleanup EXIT
DISPLAY=$(cat "$x/display")
export DISPLAY
# No resources but the program's own fallbacks.
export XENVIRONMENT="$x/empty-resources" XUSERFILESEARCHPATH="$x/no-resources/%N" \
  XAPPLRESDIR="$x/no-resources/" XFILESEARCHPATH="$x/no-resources/%N" HOME="$x/no-resources"

# 54 phones: records of 55 bytes.
record=55
cp "$source/examples/weather.lna" "$work/now.lna"
valgrind --error-exitcode=99 --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --log-file="$work/memcheck" \
  "$lna" -ortho_file "$source/examples/phones.txt" -lna_file "$work/now.lna" -draw_seg -colour -watch \
  >"$work/out" 2>"$work/err" &
pid=$!

# The window, once it is on the screen (memcheck makes start-up slow).
win=
tries=0
while [ -z "$win" ]; do
  win=$(xdotool search --onlyvisible --class '^LNASCOPE$' 2>/dev/null | head -n 1) || true
  tries=$((tries + 1))
  if [ $tries -gt 600 ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the window did not appear" >&2
    cat "$work/err" "$work/memcheck" >&2
    exit 1
  fi
  [ -n "$win" ] || sleep 0.1
done

# Button centres in the window: the control column at the left, Display and
# Quit at the top, the toggles below a gap (the fallback layout).
display_button="60 18" quit_button="60 41" log_button="60 133" colour_button="60 156"
click() { xdotool mousemove --window "$win" $1 click 1; } # $1: x and y
# The plot is the 594x378 window (54 phones).  Its picture shows when a
# redraw has happened, and what it drew: the colours in it (white alone when
# it is blank, red as well when the best phones are redrawn in red) and a
# checksum.  Memcheck is slow: each check waits until it holds.
plot=$(xwininfo -tree -id "$win" | awk '/ 594x378\+/ { print $1; exit }')
[ -n "$plot" ] || { echo "FAIL: no 594x378 plot window" >&2; xwininfo -tree -id "$win" >&2; exit 1; }
picture() {
  xwd -silent -id "$plot" >"$work/plot.xwd"
  colours=$(xwdtopnm "$work/plot.xwd" 2>/dev/null | ppmhist -noheader | awk '{ printf "%s,%s,%s ", $1, $2, $3 }')
  echo " $colours$(md5sum <"$work/plot.xwd" | cut -d' ' -f1)"
}
await() {  # WHAT CONDITION...: waits until the condition holds for $now, and
  what=$1  # the picture is the same twice in a row (not one half drawn)
  shift
  tries=0 before=
  while now=$(picture); [ "$now" != "$before" ] || ! "$@"; do
    before=$now
    tries=$((tries + 1))
    if [ $tries -gt 300 ]; then
      echo "FAIL: $what (the plot shows: $now)" >&2
      exit 1
    fi
    sleep 0.1
  done
}
drawn_in_red() { case $now in *" 255,0,0 "*) true ;; *) false ;; esac }
drawn_in_black() { ! drawn_in_red && case $now in *" 0,0,0 "*) true ;; *) false ;; esac }
not() { ! "$@"; }
is() { [ "$now" = "$1" ]; }

await "the first exposure did not draw the plot with its best phones in red" drawn_in_red
first=$now
click "$display_button"
click "$log_button"
click "$display_button"
await "Display after Log-Domain did not change the widths" not is "$first"
await "Display after Log-Domain lost the red" drawn_in_red
click "$colour_button"
click "$display_button"
await "Display after Colour left red in the plot" drawn_in_black
black=$now
# Unmapped and mapped again, the window has lost its contents; the exposure
# must draw the same picture again.
xdotool windowunmap --sync "$win" windowmap --sync "$win"
await "the exposure did not draw the plot again" is "$black"

# The first 100 frames, renamed over the file: the watch redraws by itself.
head -c $((record * 100)) "$source/examples/weather.lna" >"$work/next.lna"
mv "$work/next.lna" "$work/now.lna"
await "the watch did not redraw after the file was replaced" not is "$black"
short=$now
# Rewritten in place with frame 100 cut short: said once, the picture kept.
size="$work/now.lna: $((record * 100 + 10)) bytes is not a whole number of $record-byte frames (-num_phones 54); no -num_phones from 1 to 400 fits"
cut="Can't read phones for frame 100:$work/now.lna: unexpected end of file"
head -c $((record * 100 + 10)) "$source/examples/weather.lna" >"$work/now.lna"
tries=0
until grep -qF "$cut" "$work/err"; do
  tries=$((tries + 1))
  if [ $tries -gt 300 ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: a frame cut short while watching was not reported, or ended the viewer" >&2
    cat "$work/err" >&2
    exit 1
  fi
  sleep 0.1
done
await "the picture changed after a frame cut short" is "$short"
click "$quit_button"

tries=0
while kill -0 "$pid" 2>/dev/null && [ $tries -lt 600 ]; do
  tries=$((tries + 1))
  sleep 0.1
done
status=0
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: lnascope did not end after Quit" >&2
  kill "$pid"
  status=1
fi
wait "$pid" && code=0 || code=$?
pid=
if [ "$code" -ne 0 ]; then
  echo "FAIL: lnascope ended with status $code" >&2
  status=1
fi
if [ "$(cat "$work/err")" != "$size
$cut" ]; then
  echo "FAIL: standard error is not the warning about the size and the one message about the cut frame:" >&2
  status=1
fi
errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9,]*\) errors.*/\1/p' "$work/memcheck" | tail -n 1)
lost=$(sed -n 's/.*definitely lost: \([0-9,]*\) bytes.*/\1/p' "$work/memcheck" | tail -n 1)
heap=$(sed -n 's/.*total heap usage: //p' "$work/memcheck" | tail -n 1)
if [ "$errors" != 0 ] || [ "${lost:-0}" != 0 ]; then
  echo "FAIL: memcheck reported:" >&2
  cat "$work/memcheck" >&2
  status=1
fi
cat "$work/err" >&2
echo "lnascope: three Display presses, an exposure, two changes of the watched file and Quit: status $code;" \
  "memcheck: ${errors:-?} errors, ${lost:-0} bytes definitely lost; heap: $heap"
exit $status
