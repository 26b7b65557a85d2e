#!/bin/sh
# hypconvert's peak memory on hostile results, each a line of about 10 MB
# followed by one ordinary result that must still come out, side by side
# for the programs given (a build of before and one of now, say):
#   hostile_memory.sh WORK_DIR PROGRAM [PROGRAM...]
# Prints, for each input and program, the exit status, the peak resident
# memory (GNU time's %M) and the last line of the stream.  With WORDS=1 in
# the environment the programs write a word file too (where they can), so
# that the timed words are read.  Run by hand.
set -u
work=$1
shift
mkdir -p "$work" || exit 1
mb=10
n=$((mb * 1024 * 1024))
words=
[ "${WORDS:-0}" = 1 ] && words="-word_file $work/words.ctm"

# A line of N bytes made of one piece repeated, between a head and a tail.
line() { # HEAD PIECE TAIL FILE
  count=$((n / ${#2}))
  { printf '%s' "$1"; yes "$2" | head -n "$count" | tr -d '\n'; printf '%s\n{"text": "after"}\n' "$3"; } >"$4"
}
{ head -c "$n" /dev/zero | tr '\0' '['; printf '\n{"text": "after"}\n'; } >"$work/deep.jsonl"
line '[' '{},' '{}]' "$work/wide_empty.jsonl"
line '{"text": "x", "a": [' '0,' '0]}' "$work/wide_numbers.jsonl"
line '{"text": "x", "result": [' '{"word": "a", "start": 0, "end": 1},' '{"word": "a", "start": 0, "end": 1}]}' \
  "$work/many_words.jsonl"
line '{"text": "' "$(printf 'caf\351 ')" '"}' "$work/latin1.jsonl"
{ printf '{"text": "'; head -c $((2 * n)) /dev/zero | tr '\0' 'a'; printf '"}\n{"text": "after"}\n'; } \
  >"$work/long_line.jsonl"

for input in deep wide_empty wide_numbers many_words latin1 long_line; do
  size=$(wc -c <"$work/$input.jsonl")
  for program in "$@"; do
    /usr/bin/time -f %M -o "$work/time" "$program" $words "$work/$input.jsonl" >"$work/out" 2>/dev/null
    status=$?
    printf '%-13s %9d bytes  %-50s status %3d  peak %8d KB  last line: %s\n' "$input" "$size" "$program" \
      "$status" "$(tail -n 1 "$work/time")" "$(tail -n 1 "$work/out" | cut -c1-20)"
  done
done
