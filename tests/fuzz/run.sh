#!/bin/sh
# Fuzzes the module loader, the replay and the mixer for a bounded time:
#   tests/fuzz/run.sh [SECONDS] [BUILD]      (default 60 seconds, build dir build)
# Builds a sanitized copy of the host build in BUILD/fuzz (clang, libFuzzer, address and
# undefined-behaviour sanitizers), writes the seed corpus, and fails if the fuzzer finds
# anything (the crashing input is left in BUILD/fuzz/findings).
set -e
cd "$(dirname "$0")/../.."
SECONDS_LIMIT=${1:-60}
BUILD=${2:-build}
OUT=$BUILD/fuzz
SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link -g -O1"
cmake -S . -B "$OUT" -G "Unix Makefiles" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
      -DCMAKE_BUILD_TYPE=Debug -DQUIB_FUZZ=ON -DQUIB_OUT_DIR="$PWD/$OUT/out" \
      -DCMAKE_CXX_FLAGS="$SAN" -DCMAKE_C_FLAGS="$SAN" >/dev/null
cmake --build "$OUT" -j "$(nproc)" --target mod_fuzz mod_fuzz_check >/dev/null
rm -rf "$OUT/corpus" "$OUT/findings"
mkdir -p "$OUT/corpus" "$OUT/findings"
"$OUT/tests/mod_fuzz_check" --write-seeds "$OUT/corpus"
"$OUT/tests/mod_fuzz" -max_total_time="$SECONDS_LIMIT" -timeout=20 -rss_limit_mb=2048 \
    -max_len=70000 -print_final_stats=1 -artifact_prefix="$OUT/findings/" "$OUT/corpus"
