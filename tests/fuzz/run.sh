#!/bin/sh
# Fuzzes the module loader, the replay and the mixer for a bounded time:
#   tests/fuzz/run.sh [SECONDS] [BUILD]      (default 60 seconds, build dir build)
# Fails if the fuzzer finds anything (the input is left in BUILD/fuzz/mod_fuzz-findings).
exec "$(dirname "$0")/libfuzzer.sh" mod_fuzz "${1:-60}" "${2:-build}" 70000 20
