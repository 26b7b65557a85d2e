#!/usr/bin/env bash
# The demo: installs what it needs and builds everything.  The programs'
# sample runs are added here as they arrive.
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
