#!/bin/sh
# One bounded, sanitized libFuzzer run of one of the project's fuzz targets:
#   tests/fuzz/libfuzzer.sh NAME SECONDS BUILD MAX_LEN TIMEOUT
# Builds a sanitized copy of the host build in BUILD/fuzz (clang, libFuzzer, address and
# undefined-behaviour sanitizers), writes NAME's seed corpus (NAME_check --write-seeds), and
# fails if the fuzzer finds anything; the input is left in BUILD/fuzz/NAME-findings.
set -e
cd "$(dirname "$0")/../.."
NAME=$1
SECONDS_LIMIT=$2
BUILD=$3
MAX_LEN=$4
TIMEOUT=$5
OUT=$BUILD/fuzz
SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link -g -O1"
cmake -S . -B "$OUT" -G "Unix Makefiles" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
      -DCMAKE_BUILD_TYPE=Debug -DQUIB_FUZZ=ON -DQUIB_OUT_DIR="$PWD/$OUT/out" \
      -DCMAKE_CXX_FLAGS="$SAN" -DCMAKE_C_FLAGS="$SAN" >/dev/null
cmake --build "$OUT" -j "$(nproc)" --target "$NAME" "${NAME}_check" >/dev/null
rm -rf "$OUT/$NAME-corpus" "$OUT/$NAME-findings"
mkdir -p "$OUT/$NAME-corpus" "$OUT/$NAME-findings"
"$OUT/tests/${NAME}_check" --write-seeds "$OUT/$NAME-corpus"
"$OUT/tests/$NAME" -max_total_time="$SECONDS_LIMIT" -timeout="$TIMEOUT" -rss_limit_mb=2048 \
    -max_len="$MAX_LEN" -print_final_stats=1 -artifact_prefix="$OUT/$NAME-findings/" "$OUT/$NAME-corpus"
