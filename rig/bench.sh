#!/bin/sh
# The rig's benchmark: the whole demo, with music and without, each run three times one after
# another; prints every run's --stats line, then for each dialog the lowest ratio of virtual
# to wall time of its three runs (the figure held to the goals: a shared machine only ever
# makes a run slower, and the lowest says what a busy one still gives).
#   rig/bench.sh [BUILD_DIR] [QUIBPC_FLAGS...]   (default build; e.g. --no-fast-paths)
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
summary=""
for keys in 'y4~~' 'n'; do
    low=""
    for i in 1 2 3; do
        line=$("$build/bin/quibpc" "$@" --keys "$keys" --key-every 3 '<esc>' --console /dev/null \
            --stats "$build/quib2.exe" 2>&1 | grep '^quibpc: exited\|^quibpc: run ended')
        printf 'dialog %-5s run %d  %s\n' "$keys" "$i" "$line"
        ratio=$(printf '%s\n' "$line" | sed -n 's/.*(\([0-9.]*\) x real time).*/\1/p')
        low=$(printf '%s\n%s\n' "$low" "$ratio" | grep . | sort -g | head -n 1)
    done
    summary="$summary$(printf 'dialog %-5s min of 3: %s x real time' "$keys" "$low")
"
done
printf '%s' "$summary"
