#!/usr/bin/env bash
# The demo: installs what it needs and builds everything.  The programs'
# sample runs are added here as they arrive.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/plain -j"$(nproc)"
echo "built: build/plain/slib/libslib.a"
