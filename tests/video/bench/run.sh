#!/bin/sh
# The video effects' worst frames on a 386DX-33 with music, from the packed demo:
#   tests/video/bench/run.sh [BUILD]     (default build; needs `make BUILD=... pack` first)
set -e
cd "$(dirname "$0")/../../.."
BUILD=${1:-build}
cmake --build "$BUILD/host" --target video_bench >/dev/null
"$BUILD/host/tests/video_bench" "$BUILD/quib2.exe"
