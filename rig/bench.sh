#!/bin/sh
# The rig's benchmark: the whole demo, with music and without, in virtual time; prints
# virtual time / wall time and instructions per wall second for each.
#   rig/bench.sh [BUILD_DIR]    (default build)
set -eu
build=${1:-build}
for keys in 'y4~~' 'n'; do
    printf 'dialog %-5s ' "$keys"
    "$build/bin/quibpc" --keys "$keys" --key-every 3 '<esc>' --console /dev/null --stats \
        "$build/quib2.exe" 2>&1 | grep '^quibpc: exited\|^quibpc: run ended'
done
