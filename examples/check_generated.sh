#!/bin/sh
# Checks that the sample data in the source tree is what the generator writes.
#   check_generated.sh GENERATOR EXAMPLES_DIR SCRATCH_DIR VIEWER_PHONE_LIST
set -eu
generator=$1 examples=$2 scratch=$3 viewer_phones=$4
rm -rf "$scratch"
mkdir -p "$scratch"
"$generator" "$scratch"
status=0
for f in phones.txt weather.lna decoder-stream.txt; do
  cmp "$scratch/$f" "$examples/$f" || { echo "examples/$f is not what the generator writes now" >&2; status=1; }
done
cmp "$scratch/phones.txt" "$viewer_phones" || { echo "the sample phone list differs from the viewer's" >&2; status=1; }
[ $status -eq 0 ] && echo "examples/: phones.txt, weather.lna and decoder-stream.txt are the generator's output"
exit $status
