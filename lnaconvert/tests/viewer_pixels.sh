#!/bin/sh
# The viewer draws a converted file, pixel for pixel, as it draws the
# equivalent LNA file.  NumPy writes an array of probabilities (each the
# probability of a chosen byte) and a Kaldi text archive of the same frames,
# and the LNA file and name list that they stand for are written byte by
# byte beside them; lnaconvert converts the array and the archive, with
# -names_out.  lnascope shows each pair on a virtual display of its own, and
# the pictures of its window must be the same (and not those of an empty
# file).
#   viewer_pixels.sh LNACONVERT LNASCOPE PYTHON XVFB_SH WORK_DIR
set -eu
lnaconvert=$1 lnascope=$2 python=$3 xvfb=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

"$python" - "$work" <<'PY'
import sys
import numpy as np
out = sys.argv[1]
frames, phones = 60, 12
rng = np.random.default_rng(3)
b = rng.integers(0, 256, size=(frames, phones))
b[np.arange(frames), (np.arange(frames) // 7) % phones] = rng.integers(0, 12, size=frames)  # a best phone that moves
p = np.exp(-(b + 0.5) / 24)
np.save(out + "/model.npy", p.astype(np.float32))
with open(out + "/model.ark", "w") as f:
    f.write("utt1  [\n")
    for row in p:
        f.write("  " + " ".join("%.9g" % v for v in row) + "\n")
    f.write("]\n")
flags = np.zeros((frames, 1), dtype=np.uint8)
flags[-1] = 0x80
open(out + "/reference.lna", "wb").write(np.hstack([flags, b.astype(np.uint8)]).tobytes())
open(out + "/reference.names", "w").write("".join("%d\n" % (k + 1) for k in range(phones)))
PY
: >"$work/empty.lna"
"$lnaconvert" -o "$work/npy.lna" -names_out "$work/npy.names" "$work/model.npy" || fail "lnaconvert on the array: $?"
"$lnaconvert" -o "$work/ark.lna" -names_out "$work/ark.names" "$work/model.ark" || fail "lnaconvert on the archive: $?"

"$xvfb" start "$work/x" >/dev/null
trap '"$xvfb" stop "$work/x"' EXIT
DISPLAY=$(cat "$work/x/display")
export DISPLAY
export XENVIRONMENT="$work/x/empty-resources"

# picture NAMES LNA OUT [LIKE]: the viewer's window as PNM, once the same
# picture has come back three times in a row; or, given LIKE, once it is the
# same as LIKE (at most ten seconds: a loaded machine can be slow to draw).
picture() {
  "$lnascope" -num_phones 12 -ortho_file "$1" -lna_file "$2" -draw_seg -colour &
  pid=$!
  window=
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --pid "$pid" --class '^LNASCOPE$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.05
  done
  if [ -z "$window" ]; then
    fail "no lnascope window for $2"
    kill "$pid" 2>/dev/null || true
    return
  fi
  previous= same=0
  for _ in $(seq 100); do
    sleep 0.1
    xwd -silent -id "$window" | xwdtopnm 2>/dev/null >"$3"
    if [ $# -ge 4 ]; then
      cmp -s "$3" "$4" && break
      continue
    fi
    current=$(cksum <"$3")
    if [ "$current" = "$previous" ]; then
      same=$((same + 1))
      [ $same -ge 2 ] && break
    else
      same=0
    fi
    previous=$current
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

picture "$work/reference.names" "$work/reference.lna" "$work/reference.pnm"
# The reference is drawn: its best phones are red.
ppmhist -noheader "$work/reference.pnm" 2>/dev/null | awk '$1 == 255 && $2 == 0 && $3 == 0 { red = 1 } END { exit !red }' ||
  fail "no red in the reference picture"
picture "$work/npy.names" "$work/npy.lna" "$work/npy.pnm" "$work/reference.pnm"
picture "$work/ark.names" "$work/ark.lna" "$work/ark.pnm" "$work/reference.pnm"
picture "$work/reference.names" "$work/empty.lna" "$work/empty.pnm"
[ -s "$work/reference.pnm" ] || fail "no picture of the reference"
cmp -s "$work/npy.pnm" "$work/reference.pnm" || fail "the converted array is drawn differently from its LNA file"
cmp -s "$work/ark.pnm" "$work/reference.pnm" || fail "the converted archive is drawn differently from its LNA file"
cmp -s "$work/empty.pnm" "$work/reference.pnm" && fail "the reference is drawn as an empty file"
[ $status -eq 0 ] && echo "the converted array and archive are drawn pixel for pixel as their LNA file"
exit $status
