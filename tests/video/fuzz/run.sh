#!/bin/sh
# Fuzzes the animation player (header, table, block walk and every chunk decoder) for a
# bounded time:  tests/video/fuzz/run.sh [SECONDS] [BUILD]   (default 60 seconds, build dir build)
# Fails if the fuzzer finds anything (the input is left in BUILD/fuzz/anim_fuzz-findings).
exec "$(dirname "$0")/../../fuzz/libfuzzer.sh" anim_fuzz "${1:-60}" "${2:-build}" 20000 30
