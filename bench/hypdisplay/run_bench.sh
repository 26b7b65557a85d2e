#!/usr/bin/env bash
# hypdisplay benchmark.  Feeds a generated decoder stream of 1,000,000 lines
# (utterance starts included) to hypdisplay with its output to /dev/null, and
# the same stream to cat as the floor, and prints in one run:
#   lines per second (median of 5 runs of each, side by side),
#   output bytes per update line,
#   write calls per update line and per changing line (strace -c),
#   user-space instructions per update line (callgrind, on the first 100,000
#   lines), with the shares of the library's line reader, the field array's
#   allocation and the releases of lines, arrays and word copies.
# Goals: at most 1 write per changing line, at least 1,000,000 lines/s,
# fewer than 1,500 instructions per line.
#
#   bench/hypdisplay/run_bench.sh [BUILD_DIR] [LINES]
#
# BUILD_DIR defaults to build/plain; it must hold hypdisplay and
# hypstream_gen (built with everything).  strace and valgrind are needed for
# the write and instruction counts; without them those rows say so.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/plain}
lines=${2:-1000000}
program=$build/hypdisplay/hypdisplay
generator=$build/bench/hypdisplay/hypstream_gen
for f in "$program" "$generator"; do
  [ -x "$f" ] || { echo "missing $f: build first (cmake --build $build)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stream=$work/stream.txt
"$generator" "$lines" 1 >"$stream" 2>"$work/summary"
read -r _ total _ utterances _ changing <"$work/summary"
echo "stream: $total lines ($utterances utterances, $changing that change the display), $(wc -c <"$stream") bytes"

# Median wall time of 5 runs, alternating the two commands.
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds() { local s e; s=$(date +%s.%N); "$@" <"$stream" >/dev/null; e=$(date +%s.%N); awk -v s="$s" -v e="$e" 'BEGIN {print e - s}'; }
: >"$work/t.hyp"
: >"$work/t.cat"
for _ in 1 2 3 4 5; do
  seconds "$program" >>"$work/t.hyp"
  seconds cat >>"$work/t.cat"
done
hypTime=$(median <"$work/t.hyp")
catTime=$(median <"$work/t.cat")

hypBytes=$("$program" <"$stream" | wc -c)
catBytes=$(cat "$stream" | wc -c)

writes() {
  if command -v strace >/dev/null; then
    strace -f -c -e trace=write -o "$work/strace" "$@" <"$stream" >/dev/null
    awk '$NF == "write" {print $4}' "$work/strace"
  else
    echo "n/a"
  fi
}
hypWrites=$(writes "$program")
catWrites=$(writes cat)

instructions() {
  if command -v valgrind >/dev/null; then
    head -n $((100000 + 1)) "$stream" >"$work/small.txt"
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" <"$work/small.txt" >/dev/null 2>"$work/cg.err"
    awk '/Collected/ {print $NF}' "$work/cg.err"
  else
    echo "n/a"
  fi
}
hypIr=$(instructions "$program")
[ "$hypIr" != n/a ] && cp "$work/cg.out" "$work/hyp.cg"
catIr=$(instructions cat)

per() { [ "$1" = n/a ] && echo n/a || awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
printf '\n%-34s %14s %14s\n' "" "hypdisplay" "cat (floor)"
printf '%-34s %14.0f %14.0f\n' "lines per second (median of 5)" "$(per "$total" "$hypTime")" "$(per "$total" "$catTime")"
printf '%-34s %14s %14s\n' "output bytes per update line" "$(per "$hypBytes" "$total")" "$(per "$catBytes" "$total")"
printf '%-34s %14s %14s\n' "write calls per update line" "$(per "$hypWrites" "$total")" "$(per "$catWrites" "$total")"
printf '%-34s %14s %14s\n' "write calls per changing line" "$(per "$hypWrites" "$changing")" "-"
printf '%-34s %14s %14s\n' "instructions per update line" "$(per "$hypIr" 100000)" "$(per "$catIr" 100000)"
if [ "$hypIr" != n/a ] && command -v callgrind_annotate >/dev/null; then
  # Inclusive cost of the library calls that every line makes: the line
  # reader and the field array's allocation (their releases are in Sfree).
  inclusive=$(callgrind_annotate --inclusive=yes "$work/hyp.cg" 2>/dev/null)
  for call in readln.cpp:Sreadln arrays.cpp:Spoint1d error.cpp:Sfree; do
    cost=$(grep -m1 -E "$call( |$)" <<<"$inclusive" | awk '{gsub(",", "", $1); print $1}')
    [ -n "$cost" ] && printf '%-34s %14s\n' "  of which in ${call#*:}" "$(per "$cost" 100000)"
  done
fi
echo "(cat copies with copy_file_range where it can: no write calls, few instructions)"
echo
echo "goals: writes per changing line <= 1; lines per second >= 1000000; instructions per line < 1500"
