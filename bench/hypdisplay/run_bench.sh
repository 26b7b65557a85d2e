#!/usr/bin/env bash
# hypdisplay benchmark: the program of BUILD_DIR, and beside it in the same
# run (interleaved) the program of BEFORE_DIR when one is given, on generated
# decoder streams (hypstream_gen):
#   bench       LINES lines (1,000,000), updates thinned out, 68% changing
#   recogniser  LINES lines, an update a frame: 15% changing, three in four of
#               those revising a word already shown
#   long        a single line of 10 MB of words, then the same line with its
#               last word revised
# Figures, each program in one column:
#   lines per second to /dev/null, in the C and the C.UTF-8 locale (median of
#   5 runs), and the line filter floor (a C program that reads and writes
#   every line with stdio), by wall time and by processor time (user and
#   system: steadier on a busy machine);
#   lines per second through a pseudo-terminal (script -qc; median of 3);
#   lines per second on the recogniser stream (median of 5);
#   write calls per changing line (strace -c), fed from a file;
#   output bytes per line, and against the lower bound that hypstream_gen
#   reckons (the changed words and the erased columns, no cursor motion);
#   instructions per line (callgrind, the first 100,000 lines), C and
#   C.UTF-8;
#   peak resident memory for the long line alone and for the line and its
#   revision, also as a multiple of the line's length.
# Goals: >= 3,000,000 lines/s to /dev/null, >= 1,500,000 through a pty,
# <= 1,000 instructions per line, peak memory <= 3x the longest line.
#
#   bench/hypdisplay/run_bench.sh [BUILD_DIR [BEFORE_DIR [LINES]]]
#
# BUILD_DIR defaults to build/plain; it must hold hypdisplay and the
# benchmark's tools (built with everything).  BEFORE_DIR is a build of an
# earlier version (its hypdisplay only).  strace, valgrind and script are
# needed for their rows; without them those rows say n/a.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/plain}
before=${2:-}
lines=${3:-1000000}
tools=$build/bench/hypdisplay
for f in "$build/hypdisplay/hypdisplay" "$tools/hypstream_gen" "$tools/hypline_filter" "$tools/hyppeak_rss"; do
  [ -x "$f" ] || { echo "missing $f: build first (cmake --build $build)" >&2; exit 1; }
done
names=(after)
programs=("$build/hypdisplay/hypdisplay")
if [ -n "$before" ]; then
  [ -x "$before/hypdisplay/hypdisplay" ] || { echo "missing $before/hypdisplay/hypdisplay" >&2; exit 1; }
  names=(before after)
  programs=("$before/hypdisplay/hypdisplay" "$build/hypdisplay/hypdisplay")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tools/hypstream_gen" "$lines" 1 bench >"$work/bench.txt" 2>"$work/bench.sum"
"$tools/hypstream_gen" "$lines" 2 recogniser >"$work/recogniser.txt" 2>"$work/recogniser.sum"
"$tools/hypstream_gen" 10000000 3 long >"$work/long.txt" 2>"$work/long.sum"
head -n 3 "$work/long.txt" >"$work/long1.txt"
head -n $((100000 + 1)) "$work/bench.txt" >"$work/small.txt"
field() { awk -v k="$2" '{for (i = 1; i < NF; i++) if ($i == k) print $(i + 1)}' "$1"; }
for s in bench recogniser; do
  echo "$s stream: $(field "$work/$s.sum" lines) lines ($(field "$work/$s.sum" utterances) utterances," \
    "$(field "$work/$s.sum" changing) that change the display, $(field "$work/$s.sum" revising) revising a shown word)," \
    "$(wc -c <"$work/$s.txt") bytes"
done
longLine=$(sed -n 3p "$work/long.txt" | wc -c)
echo "long line: $longLine bytes"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
now() { date +%s.%N; }
# seconds INPUT LOCALE COMMAND...: wall time of one run, output to /dev/null.
seconds() {
  local input=$1 locale=$2 s e
  shift 2
  s=$(now)
  LC_ALL=$locale "$@" <"$input" >/dev/null
  e=$(now)
  awk -v s="$s" -v e="$e" 'BEGIN {print e - s}'
}
# cpuSeconds INPUT LOCALE COMMAND...: processor time of one run.
cpuSeconds() {
  local input=$1 locale=$2
  shift 2
  LC_ALL=$locale "$tools/hyppeak_rss" "$@" <"$input" 2>&1 >/dev/null | tail -n 1 | awk '{print $2}'
}
# ptySeconds INPUT PROGRAM: the same with the program's output on a pty that
# script copies to /dev/null.
ptySeconds() {
  local s e
  s=$(now)
  LC_ALL=C script -qec "$2 -width 78 < $1" /dev/null </dev/null >/dev/null
  e=$(now)
  awk -v s="$s" -v e="$e" 'BEGIN {print e - s}'
}
rate() { awk -v n="$1" -v t="$2" 'BEGIN {printf "%.0f", n / t}'; }
per() { [ "$1" = n/a ] && echo n/a || awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

total=$(field "$work/bench.sum" lines)
rtotal=$(field "$work/recogniser.sum" lines)
declare -A result
for _ in 1 2 3 4 5; do
  for i in "${!programs[@]}"; do
    p=${programs[$i]} n=${names[$i]}
    result[$n.c]+="$(seconds "$work/bench.txt" C "$p") "
    result[$n.utf8]+="$(seconds "$work/bench.txt" C.UTF-8 "$p") "
    result[$n.rec]+="$(seconds "$work/recogniser.txt" C.UTF-8 "$p") "
    result[$n.cpu]+="$(cpuSeconds "$work/bench.txt" C "$p") "
    result[$n.cpuutf8]+="$(cpuSeconds "$work/bench.txt" C.UTF-8 "$p") "
  done
  result[floor]+="$(seconds "$work/bench.txt" C "$tools/hypline_filter") "
  result[floor.cpu]+="$(cpuSeconds "$work/bench.txt" C "$tools/hypline_filter") "
  result[floor.rec]+="$(seconds "$work/recogniser.txt" C "$tools/hypline_filter") "
done
havePty=yes
command -v script >/dev/null || havePty=no
for _ in 1 2 3; do
  for i in "${!programs[@]}"; do
    [ $havePty = yes ] && result[${names[$i]}.pty]+="$(ptySeconds "$work/bench.txt" "${programs[$i]}") "
  done
done
med() { tr ' ' '\n' <<<"${result[$1]:-}" | grep -v '^$' | median; }

writes() {
  if command -v strace >/dev/null; then
    LC_ALL=C strace -f -c -e trace=write -o "$work/strace" "$1" <"$work/bench.txt" >/dev/null
    awk '$NF == "write" {print $4}' "$work/strace"
  else
    echo n/a
  fi
}
instructions() {
  if command -v valgrind >/dev/null; then
    LC_ALL=$2 valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$1" <"$work/small.txt" >/dev/null \
      2>"$work/cg.err"
    awk '/Collected/ {print $NF}' "$work/cg.err"
  else
    echo n/a
  fi
}
peak() { "$tools/hyppeak_rss" "$1" <"$2" 2>&1 >/dev/null | tail -n 1 | awk '{print $1}'; }

row() { printf '%-44s' "$1"; shift; for v in "$@"; do printf ' %14s' "$v"; done; printf '\n'; }
# cols FUNCTION ARGS...: the function's figure for each program, one a line;
# it gets the program's name first.
cols() { for n in "${names[@]}"; do echo "$("$1" "$n" "${@:2}")"; done; }
program() { for i in "${!names[@]}"; do [ "${names[$i]}" = "$1" ] && echo "${programs[$i]}"; done; }
echo
row "" "${names[@]}" "line filter"
rateOf() { rate "$total" "$(med "$1.$2")"; }
row "lines/s to /dev/null, C (median of 5)" $(cols rateOf c) "$(rate "$total" "$(med floor)")"
row "lines/s to /dev/null, C.UTF-8 (median of 5)" $(cols rateOf utf8)
row "  by processor time, C" $(cols rateOf cpu) "$(rate "$total" "$(med floor.cpu)")"
row "  by processor time, C.UTF-8" $(cols rateOf cpuutf8)
if [ $havePty = yes ]; then row "lines/s through a pty (median of 3)" $(cols rateOf pty); fi
recOf() { rate "$rtotal" "$(med "$1.rec")"; }
row "recogniser stream: lines/s (median of 5)" $(cols recOf) "$(rate "$rtotal" "$(med floor.rec)")"
changing=$(field "$work/bench.sum" changing)
writesOf() { writes "$(program "$1")"; }
row "write calls (bench stream)" $(cols writesOf)
writesPer() { awk -v a="$(writes "$(program "$1")")" -v b="$changing" 'BEGIN {printf "%.4f", a / b}'; }
row "  per changing line" $(cols writesPer)
outBytes() { LC_ALL=C "$(program "$1")" <"$work/$2.txt" | wc -c; }
bytesOf() { per "$(outBytes "$1" "$2")" "$3"; }
bound=$(field "$work/bench.sum" lowerbound)
rbound=$(field "$work/recogniser.sum" lowerbound)
row "output bytes per line (bench)" $(cols bytesOf bench "$total") "$(per "$(wc -c <"$work/bench.txt")" "$total")"
row "  lower bound per line" "$(per "$bound" "$total")"
row "  output / lower bound" $(cols bytesOf bench "$bound")
row "output bytes per line (recogniser)" $(cols bytesOf recogniser "$rtotal")
row "  lower bound per line" "$(per "$rbound" "$rtotal")"
row "  output / lower bound" $(cols bytesOf recogniser "$rbound")
irOf() { per "$(instructions "$(program "$1")" "$2")" 100000; }
row "instructions per line, C (callgrind)" $(cols irOf C)
row "instructions per line, C.UTF-8" $(cols irOf C.UTF-8)
peakOf() { peak "$(program "$1")" "$work/$2.txt"; }
peakRatio() { per "$(($(peakOf "$1" "$2") * 1024))" "$longLine"; }
row "peak memory (KiB), the long line alone" $(cols peakOf long1)
row "  as a multiple of the line" $(cols peakRatio long1)
row "peak memory (KiB), the line and its revision" $(cols peakOf long)
row "  as a multiple of the line" $(cols peakRatio long)
echo
echo "goals: >= 3000000 lines/s to /dev/null; >= 1500000 through a pty; <= 1000 instructions per line;"
echo "       peak memory <= 3x the longest line"
