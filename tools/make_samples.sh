#!/usr/bin/env bash
# Rebuilds samples/ (demo.qrb, demo.shf and the two browser forms) from tools/make_samples.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${FOLIO_BUILD_DIR:-build}
[ -f "$BUILD/build.ninja" ] || cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD" --target make_samples
"$BUILD/tools/make_samples" samples
