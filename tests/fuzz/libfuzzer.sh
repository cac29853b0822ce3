#!/bin/sh
# One bounded, sanitized libFuzzer run of one of the project's fuzz targets:
#   tests/fuzz/libfuzzer.sh NAME SECONDS BUILD MAX_LEN TIMEOUT REGRESSIONS [OFFSET SIZE]...
# Builds a sanitized copy of the host build in BUILD/fuzz (clang, libFuzzer, address and
# undefined-behaviour sanitizers, but not over the device models: sanitize_ignore.txt; coverage
# counted only in the demo's code, not in the device models and host platform under it:
# coverage_ignore.txt) and writes NAME's seed corpus: its own seeds (NAME_check --write-seeds),
# the regression inputs of REGRESSIONS (*.hex) and, when BUILD/quib2.exe exists, each of its
# objects given as OFFSET SIZE (the real module or animation, so that mutations also work at
# full size). Inputs may grow to MAX_LEN bytes from the start (no slow ramp of the length
# limit) and each may run TIMEOUT seconds. Fails if the fuzzer finds anything; the input is
# left in BUILD/fuzz/NAME-findings, and the message says how to keep it as a regression file.
set -e
cd "$(dirname "$0")/../.."
NAME=$1
SECONDS_LIMIT=$2
BUILD=$3
MAX_LEN=$4
TIMEOUT=$5
REGRESSIONS=$6
shift 6
OUT=$BUILD/fuzz
SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link -g -O1"
SAN="$SAN -fsanitize-coverage-ignorelist=$PWD/tests/fuzz/coverage_ignore.txt"
SAN="$SAN -fsanitize-ignorelist=$PWD/tests/fuzz/sanitize_ignore.txt"
cmake -S . -B "$OUT" -G "Unix Makefiles" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
      -DCMAKE_BUILD_TYPE=Debug -DQUIB_FUZZ=ON -DQUIB_OUT_DIR="$PWD/$OUT/out" \
      -DCMAKE_CXX_FLAGS="$SAN" -DCMAKE_C_FLAGS="$SAN" >/dev/null
cmake --build "$OUT" -j "$(nproc)" --target "$NAME" "${NAME}_check" >/dev/null
rm -rf "$OUT/$NAME-corpus" "$OUT/$NAME-findings"
mkdir -p "$OUT/$NAME-corpus" "$OUT/$NAME-findings"
"$OUT/tests/${NAME}_check" --write-seeds "$OUT/$NAME-corpus"
for f in "$REGRESSIONS"/*.hex; do
    [ -e "$f" ] || continue
    python3 -c 'import re, sys
text = re.sub(r"#[^\n]*", "", open(sys.argv[1]).read())
sys.stdout.buffer.write(bytes.fromhex("".join(text.split())))' "$f" >"$OUT/$NAME-corpus/$(basename "$f" .hex)"
done
while [ $# -ge 2 ]; do
    if [ -f "$BUILD/quib2.exe" ]; then
        tail -c +"$(($1 + 1))" "$BUILD/quib2.exe" | head -c "$2" >"$OUT/$NAME-corpus/object-at-$1"
    fi
    shift 2
done
if ! "$OUT/tests/$NAME" -max_total_time="$SECONDS_LIMIT" -timeout="$TIMEOUT" -rss_limit_mb=2048 \
    -max_len="$MAX_LEN" -len_control=0 -print_final_stats=1 -artifact_prefix="$OUT/$NAME-findings/" \
    "$OUT/$NAME-corpus"; then
    echo "libfuzzer.sh: $NAME found a fault. Keep each input as a regression file, e.g.:" >&2
    for f in "$OUT/$NAME-findings"/*; do
        [ -e "$f" ] && echo "  $OUT/tests/${NAME}_check --to-hex $f > $REGRESSIONS/$(basename "$f").hex" >&2
    done
    exit 1
fi
