#!/bin/sh
# Fuzzes the animation player (header, table, block walk and every chunk decoder) for a
# bounded time:  tests/video/fuzz/run.sh [SECONDS] [BUILD]   (default 60 seconds, build dir build)
# Inputs may grow to the size of the animation's slot in the Container (120,000 bytes), the
# real animation is among the seeds, and one input may take 30 s. Fails if the fuzzer finds
# anything (the input is left in BUILD/fuzz/anim_fuzz-findings).
exec "$(dirname "$0")/../../fuzz/libfuzzer.sh" anim_fuzz "${1:-60}" "${2:-build}" 120000 30 \
    tests/video/fuzz/regressions 725000 120000
