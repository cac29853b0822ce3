#!/bin/sh
# Fuzzes the animation player (header, table, block walk and every chunk decoder) for a
# bounded time:  tests/video/fuzz/run.sh [SECONDS] [BUILD]   (default 60 seconds, build dir build)
# Builds a sanitized copy of the host build in BUILD/fuzz (clang, libFuzzer, address and
# undefined-behaviour sanitizers), writes the seed corpus, and fails if the fuzzer finds
# anything (the input is left in BUILD/fuzz/anim-findings).
set -e
cd "$(dirname "$0")/../../.."
SECONDS_LIMIT=${1:-60}
BUILD=${2:-build}
OUT=$BUILD/fuzz
SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link -g -O1"
cmake -S . -B "$OUT" -G "Unix Makefiles" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
      -DCMAKE_BUILD_TYPE=Debug -DQUIB_FUZZ=ON -DQUIB_OUT_DIR="$PWD/$OUT/out" \
      -DCMAKE_CXX_FLAGS="$SAN" -DCMAKE_C_FLAGS="$SAN" >/dev/null
cmake --build "$OUT" -j "$(nproc)" --target anim_fuzz anim_fuzz_check >/dev/null
rm -rf "$OUT/anim-corpus" "$OUT/anim-findings"
mkdir -p "$OUT/anim-corpus" "$OUT/anim-findings"
"$OUT/tests/anim_fuzz_check" --write-seeds "$OUT/anim-corpus"
"$OUT/tests/anim_fuzz" -max_total_time="$SECONDS_LIMIT" -timeout=30 -rss_limit_mb=2048 \
    -max_len=20000 -print_final_stats=1 -artifact_prefix="$OUT/anim-findings/" "$OUT/anim-corpus"
