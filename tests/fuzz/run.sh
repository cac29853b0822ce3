#!/bin/sh
# Fuzzes the module loader, the replay and the mixer for a bounded time:
#   tests/fuzz/run.sh [SECONDS] [BUILD]      (default 60 seconds, build dir build)
# Inputs may grow to the size of the first module's slot in the Container (150,000 bytes), the
# two real modules are among the seeds, and one input may take 20 s. Fails if the fuzzer finds
# anything (the input is left in BUILD/fuzz/mod_fuzz-findings).
exec "$(dirname "$0")/libfuzzer.sh" mod_fuzz "${1:-60}" "${2:-build}" 150000 20 tests/fuzz/regressions \
    495000 80000 575000 150000
