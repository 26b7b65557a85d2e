#!/usr/bin/env bash
# hypdisplay benchmark: the program of BUILD_DIR, and beside it in the same
# run (interleaved) the program of BEFORE_DIR when one is given and its two
# peers, on generated decoder streams (hypstream_gen):
#   bench       LINES lines (1,000,000), updates thinned out, 68% changing
#   recogniser  LINES lines, an update a frame: 15% changing, three in four of
#               those revising a word already shown
#   mixed       LINES / 5 lines as bench, with UTF-8, control bytes, tabs,
#               CRLF and words wider than a terminal (for the byte check)
#   long        a single line of 10 MB of words, then the same line with its
#               last word revised
# The peers, each reading and writing through 64 KiB buffers as hypdisplay
# does:
#   line filter     (hypline_filter) reads and writes every line with stdio:
#                   the floor of reading the input;
#   changed filter  (hypchanged_filter) keeps the previous hypothesis and
#                   writes only what changed, with no wrapping: the best
#                   simple program doing the display's work.
# Figures, each program in one column:
#   lines per second to /dev/null, in the C and the C.UTF-8 locale (median of
#   RUNS runs, interleaved), by wall time and by processor time (user and
#   system: steadier on a busy machine), and hypdisplay's as a ratio of each
#   peer's;
#   lines per second through a pseudo-terminal (script -qc; median of RUNS);
#   lines per second on the recogniser stream (median of RUNS);
#   write calls per changing line (strace -c), fed from a file;
#   output bytes per line, and against the lower bound that hypstream_gen
#   reckons (the changed words and the erased columns, no cursor motion);
#   instructions per line (callgrind, the first 100,000 lines of the bench
#   stream), C and C.UTF-8, and hypdisplay's as a ratio of each peer's;
#   peak resident memory for the long line alone and for the line and its
#   revision, also as a multiple of the line's length;
#   with BEFORE_DIR: whether the two programs write the same bytes for every
#   stream at the widths 78, 20, 1, 0 and -1 in both locales;
#   -inplace against the one-line display on real speech (livedecode's
#   streams of pocketsphinx-testdata recordings, hypdisplay/tests/data), on a
#   pty of 40, 80 and 132 columns in raw mode, TERM=xterm: the bytes written,
#   per update line and per update that changes the display, and the screen
#   lines left at the end (in a tmux pane); and lines/s of both through a pty
#   on the recogniser stream (median of RUNS), with callgrind's instructions
#   per line for its first 100,000 lines.
# Goals: <= 600 instructions per line in both locales; lines/s to /dev/null
# >= 3,000,000 and >= 0.9x the line filter's; >= 1,500,000 lines/s through a
# pty; peak memory <= 3x the longest line; the same bytes as the earlier
# build.
#
#   bench/hypdisplay/run_bench.sh [BUILD_DIR [BEFORE_DIR [LINES [RUNS]]]]
#
# RUNS (9) is how many times each timing is taken: on a machine that others
# load, the medians of fewer runs move by several percent from one run of
# the benchmark to the next.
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
runs=${4:-9}
tools=$build/bench/hypdisplay
for f in "$build/hypdisplay/hypdisplay" "$tools/hypstream_gen" "$tools/hypline_filter" "$tools/hypchanged_filter" \
  "$tools/hyppeak_rss"; do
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
"$tools/hypstream_gen" $((lines / 5)) 4 mixed >"$work/mixed.txt" 2>"$work/mixed.sum"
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
for _ in $(seq "$runs"); do
  for i in "${!programs[@]}"; do
    p=${programs[$i]} n=${names[$i]}
    result[$n.c]+="$(seconds "$work/bench.txt" C "$p") "
    result[$n.utf8]+="$(seconds "$work/bench.txt" C.UTF-8 "$p") "
    result[$n.rec]+="$(seconds "$work/recogniser.txt" C.UTF-8 "$p") "
    result[$n.cpu]+="$(cpuSeconds "$work/bench.txt" C "$p") "
    result[$n.cpuutf8]+="$(cpuSeconds "$work/bench.txt" C.UTF-8 "$p") "
  done
  for peer in floor changed; do
    tool=$tools/hypline_filter
    [ $peer = changed ] && tool=$tools/hypchanged_filter
    result[$peer]+="$(seconds "$work/bench.txt" C "$tool") "
    result[$peer.cpu]+="$(cpuSeconds "$work/bench.txt" C "$tool") "
    result[$peer.rec]+="$(seconds "$work/recogniser.txt" C "$tool") "
  done
done
havePty=yes
command -v script >/dev/null || havePty=no
for _ in $(seq "$runs"); do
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
# same PROGRAM1 PROGRAM2: whether they write the same bytes for every stream,
# width and locale; prints "yes (N cases)" or the cases that differ.
same() {
  local differ="" count=0 f w l
  for f in bench recogniser mixed long; do
    for l in C C.UTF-8; do
      for w in 78 20 1 0 -1; do
        count=$((count + 1))
        cmp -s <(LC_ALL=$l "$1" -width $w <"$work/$f.txt") <(LC_ALL=$l "$2" -width $w <"$work/$f.txt") ||
          differ+=" $f/$l/$w"
      done
    done
  done
  [ -z "$differ" ] && echo "yes ($count cases)" || echo "NO:$differ"
}
peak() { "$tools/hyppeak_rss" "$1" <"$2" 2>&1 >/dev/null | tail -n 1 | awk '{print $1}'; }

row() { printf '%-44s' "$1"; shift; for v in "$@"; do printf ' %14s' "$v"; done; printf '\n'; }
# cols FUNCTION ARGS...: the function's figure for each program, one a line;
# it gets the program's name first.
cols() { for n in "${names[@]}"; do echo "$("$1" "$n" "${@:2}")"; done; }
program() { for i in "${!names[@]}"; do [ "${names[$i]}" = "$1" ] && echo "${programs[$i]}"; done; }
echo
row "" "${names[@]}" "line filter" "changed filter"
rateOf() { rate "$total" "$(med "$1.$2")"; }
row "lines/s to /dev/null, C (median of $runs)" $(cols rateOf c) "$(rate "$total" "$(med floor)")" \
  "$(rate "$total" "$(med changed)")"
ratioOf() { per "$(med "$3")" "$(med "$1.$2")"; }
row "  as a ratio of the line filter's" $(cols ratioOf c floor)
row "  as a ratio of the changed filter's" $(cols ratioOf c changed)
row "lines/s to /dev/null, C.UTF-8 (median of $runs)" $(cols rateOf utf8)
row "  by processor time, C" $(cols rateOf cpu) "$(rate "$total" "$(med floor.cpu)")" \
  "$(rate "$total" "$(med changed.cpu)")"
row "  as a ratio of the line filter's" $(cols ratioOf cpu floor.cpu)
row "  as a ratio of the changed filter's" $(cols ratioOf cpu changed.cpu)
row "  by processor time, C.UTF-8" $(cols rateOf cpuutf8)
if [ $havePty = yes ]; then row "lines/s through a pty (median of $runs)" $(cols rateOf pty); fi
recOf() { rate "$rtotal" "$(med "$1.rec")"; }
row "recogniser stream: lines/s (median of $runs)" $(cols recOf) "$(rate "$rtotal" "$(med floor.rec)")" \
  "$(rate "$rtotal" "$(med changed.rec)")"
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
floorIr=$(per "$(instructions "$tools/hypline_filter" C)" 100000)
changedIr=$(per "$(instructions "$tools/hypchanged_filter" C)" 100000)
row "instructions per line, C (callgrind)" $(cols irOf C) "$floorIr" "$changedIr"
row "instructions per line, C.UTF-8" $(cols irOf C.UTF-8)
irRatio() { per "$(irOf "$1" C)" "$2"; }
row "  C, as a ratio of the line filter's" $(cols irRatio "$floorIr")
row "  C, as a ratio of the changed filter's" $(cols irRatio "$changedIr")
peakOf() { peak "$(program "$1")" "$work/$2.txt"; }
peakRatio() { per "$(($(peakOf "$1" "$2") * 1024))" "$longLine"; }
row "peak memory (KiB), the long line alone" $(cols peakOf long1)
row "  as a multiple of the line" $(cols peakRatio long1)
row "peak memory (KiB), the line and its revision" $(cols peakOf long)
row "  as a multiple of the line" $(cols peakRatio long)
if [ -n "$before" ]; then row "the same bytes as before (streams, widths, locales)" "$(same "${programs[@]}")"; fi

# -inplace and the one-line display on real speech.
# ptyBytes STREAM COLUMNS ARGS...: the bytes the program writes to a pty of
# that size in raw mode (so that they arrive as written).
ptyBytes() {
  local stream=$1 columns=$2
  shift 2
  LC_ALL=C TERM=xterm script -qec "stty raw -echo cols $columns rows 200; $build/hypdisplay/hypdisplay $* < $stream" \
    /dev/null </dev/null | wc -c
}
# screenLines STREAM COLUMNS ARGS...: the lines a tmux pane of that width
# holds at the end, scrollback included.
screenLines() {
  local stream=$1 columns=$2 socket=hypbench-$$
  shift 2
  command -v tmux >/dev/null || { echo n/a; return; }
  tmux -L "$socket" -f /dev/null new-session -d -s bench -x "$columns" -y 50 \
    "LC_ALL=C $build/hypdisplay/hypdisplay $* < $stream; tmux wait-for -S done; sleep 30"
  timeout 60 tmux -L "$socket" wait-for done
  tmux -L "$socket" capture-pane -p -S - -t bench | sed '/^$/d' | wc -l
  tmux -L "$socket" kill-server
}
# The update lines, and those that change what is shown (a start, or other
# words than the line before).
updates() { tail -n +2 "$1" | wc -l; }
changes() { tail -n +2 "$1" | awk '{w = $0; sub(/^[ \t]*[^ \t]*[ \t]*/, "", w)} $0 ~ /^[ \t]*0[ \t]*$/ || w != last {n++} {last = w} END {print n}'; }
if [ $havePty = yes ]; then
  echo
  row "real speech, -inplace against one line each" "one line" "-inplace" "ratio"
  for stream in "$root"/hypdisplay/tests/data/*-stream.txt; do
    u=$(updates "$stream") c=$(changes "$stream")
    echo "$(basename "$stream"): $u update lines, $c that change the display"
    for columns in 40 80 132; do
      one=$(ptyBytes "$stream" $columns) inplace=$(ptyBytes "$stream" $columns -inplace)
      row "  $columns columns: bytes" "$one" "$inplace" "$(per "$inplace" "$one")"
      row "    per update line" "$(per "$one" "$u")" "$(per "$inplace" "$u")"
      row "    per change" "$(per "$one" "$c")" "$(per "$inplace" "$c")"
      row "    screen lines at the end" "$(screenLines "$stream" $columns)" "$(screenLines "$stream" $columns -inplace)"
    done
  done
  # Both through a pty on the recogniser stream: the cost of -inplace's
  # simpler code.
  for _ in $(seq "$runs"); do
    for mode in one inplace; do
      flag=
      [ $mode = inplace ] && flag=-inplace
      s=$(now)
      LC_ALL=C TERM=xterm script -qec "stty cols 80 rows 24; $build/hypdisplay/hypdisplay $flag < $work/recogniser.txt" \
        /dev/null </dev/null >/dev/null
      e=$(now)
      result[pty.$mode]+="$(awk -v s="$s" -v e="$e" 'BEGIN {print e - s}') "
    done
  done
  row "recogniser stream through a pty: lines/s" "$(rate "$rtotal" "$(med pty.one)")" \
    "$(rate "$rtotal" "$(med pty.inplace)")" "$(per "$(med pty.one)" "$(med pty.inplace)")"
  # ptyInstructions ARGS...: callgrind's count for the first 100,000 lines
  # of the recogniser stream, on a pty.
  ptyInstructions() {
    command -v valgrind >/dev/null || { echo n/a; return; }
    LC_ALL=C TERM=xterm script -qec "stty cols 80 rows 24; valgrind --tool=callgrind \
      --callgrind-out-file=$work/cgpty.out $build/hypdisplay/hypdisplay $* < $work/rsmall.txt 2>$work/cgpty.err" \
      /dev/null </dev/null >/dev/null
    awk '/Collected/ {print $NF}' "$work/cgpty.err"
  }
  head -n $((100000 + 1)) "$work/recogniser.txt" >"$work/rsmall.txt"
  one=$(per "$(ptyInstructions)" 100000) inplace=$(per "$(ptyInstructions -inplace)" 100000)
  row "  instructions per line (callgrind, 100,000)" "$one" "$inplace" "$(per "$inplace" "$one")"
fi
echo
echo "goals: <= 600 instructions per line (both locales); lines/s to /dev/null >= 3000000 and >= 0.9x the line"
echo "       filter's; >= 1500000 lines/s through a pty; peak memory <= 3x the longest line; the same bytes as before"
