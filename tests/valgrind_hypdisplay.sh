#!/bin/sh
# hypdisplay from end to end under valgrind memcheck: a long generated decoder
# stream at two widths, a stream of awkward lines read byte by byte and as
# UTF-8, and the two failing starts (no header, a bad -width).  Each run must end with its own exit status, with
# no invalid read or write, no use of uninitialised bytes and nothing
# definitely lost, and must write exactly what the program writes natively.
#   valgrind_hypdisplay.sh HYPDISPLAY STREAM_GENERATOR WORK_DIR LINES
set -eu
hyp=$1 gen=$2 work=$3 lines=$4
status=0
locale=C  # the locale of the next runs
fail() { echo "FAIL: $*" >&2; status=1; }

rm -rf "$work" && mkdir -p "$work" || { echo "FAIL: cannot make $work" >&2; exit 1; }

# LOG: true when memcheck found no error and nothing definitely lost; sets
# summary to its figures (question marks for what the log does not say, as
# when valgrind itself could not run).
clean() {
  errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9,]*\) errors.*/\1/p' "$1" | tail -n 1)
  lost=$(sed -n 's/.*definitely lost: \([0-9,]*\) bytes.*/\1/p' "$1" | tail -n 1)
  heap=$(sed -n 's/.*total heap usage: //p' "$1" | tail -n 1)
  summary="memcheck: ${errors:-?} errors, ${lost:-0} bytes definitely lost; heap: ${heap:-?}"
  [ "${errors:-?}" = 0 ] && [ "${lost:-0}" = 0 ]
}

# NAME EXPECTED_STATUS INPUT ARGS...: runs natively and under memcheck.
run() {
  name=$1 expected=$2 input=$3
  shift 3
  env LC_ALL="$locale" "$hyp" "$@" <"$input" >"$work/$name.native" 2>"$work/$name.native-err" && code=0 || code=$?
  [ "$code" -eq "$expected" ] || fail "$name: exit status $code natively, not $expected"
  env LC_ALL="$locale" valgrind --error-exitcode=99 --leak-check=full --show-leak-kinds=definite \
    --errors-for-leak-kinds=definite --log-file="$work/$name.memcheck" \
    "$hyp" "$@" <"$input" >"$work/$name.out" 2>"$work/$name.err" && code=0 || code=$?
  # The log is read whatever the status, so that the summary below always
  # speaks of this case.
  clean "$work/$name.memcheck" 2>/dev/null && memcheck_clean=1 || memcheck_clean=0
  if [ "$code" -ne "$expected" ] || [ "$memcheck_clean" -ne 1 ]; then
    fail "$name: exit status $code under memcheck (expected $expected)"
    cat "$work/$name.memcheck" >&2 2>/dev/null
  fi
  cmp -s "$work/$name.native" "$work/$name.out" || fail "$name: standard output differs under memcheck"
  cmp -s "$work/$name.native-err" "$work/$name.err" || fail "$name: standard error differs under memcheck"
  echo "$name: status $code, $(wc -c <"$work/$name.out") bytes written; $summary"
}

"$gen" "$lines" 7 >"$work/long.txt" 2>/dev/null || fail "the stream generator failed"
echo "generated stream: $(wc -l <"$work/long.txt") lines, $(wc -c <"$work/long.txt") bytes"
run long-78 0 "$work/long.txt"
run long-20 0 "$work/long.txt" -width 20

# Awkward lines: a version token longer than its buffer, updates before the
# first utterance, blank and separator-only lines, more words than there are
# slots, control bytes and non-ASCII words, a hypothesis that shrinks below
# the start of its wrapped screen line, no newline at the end.
{
  printf 'vantro version %0200d\n\n' 0
  printf '3 EARLY WORDS\n4 EARLY\n0\n\n \t \n5 A B C\n'
  printf '6'; i=0; while [ $i -lt 1500 ]; do printf ' W%d' $i; i=$((i + 1)); done; printf '\n'
  printf '7 ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE TEN ELEVEN\n8 ONE\n0\n'
  printf '9 \001\033[2J \377\376 caf\303\251 TAB\tSEP\r\n10 LONGWORDLONGWORDLONGWORDLONGWORDLONGWORDLONGWORD\n'
  printf '11 \346\227\245\346\234\254 e\314\201 \302\233\061m \346\227 \364\220\200\200 \235\062;X\234\n'
  printf '12 \346\227\245\346\234\254 e\314\201 \302\233\061m \346\227 \364\220\200\200 \235\062;Y\234\n'
  printf '0\n11 LAST LINE WITHOUT NEWLINE'
} >"$work/awkward.txt"
run awkward-30 0 "$work/awkward.txt" -width 30
locale=C.UTF-8
run awkward-30-utf8 0 "$work/awkward.txt" -width 30
locale=C

printf 'not a header\n0\n1 WORD\n' >"$work/no-header.txt"
run no-header 1 "$work/no-header.txt"
run bad-width 1 "$work/no-header.txt" -width abc

exit $status
