#!/bin/sh
# Records every output of whole runs of the demo in the rig, so that a change meant to keep
# behaviour can be held to byte-identical runs before and after:
#   rig/whole_runs.sh BUILD_DIR OUT_DIR        writes OUT_DIR/<run>/...
#   rig/whole_runs.sh --compare BUILD_A BUILD_B [OUT_DIR]   records both and diffs them
#   rig/whole_runs.sh --fast-paths BUILD [OUT_DIR]   the same build with and without its fast paths
# Runs (in parallel): music at 20 kHz, no music, another key at the first question (each to
# the closing part, which a key at 300 s ends), and music at 386 speed with Esc every 3 s.
# Frames: every 5th as a PNG, kept as a list of checksums.
set -eu

record() {
    build=$1 out=$2 flags=${3:-}
    mkdir -p "$out"
    run() {
        name=$1; shift
        dir="$out/$name"
        rm -rf "$dir"; mkdir -p "$dir/frames"
        # shellcheck disable=SC2086 # flags: words
        "$build/bin/quibpc" $flags "$@" --console "$dir/console.txt" --trace "$dir/trace.txt" \
            --wav "$dir/sound.wav" --frame-stats "$dir/frame-stats.txt" --state "$dir/state.txt" \
            --contact-sheet "$dir/sheet.png" --frames "$dir/frames" --frame-every 5 \
            "$build/quib2.exe" >"$dir/stdout.txt" 2>"$dir/stderr.txt" || echo "exit $?" >"$dir/exit.txt"
        (cd "$dir/frames" && md5sum -- *.png) >"$dir/frames.md5"
        rm -rf "$dir/frames"
    }
    run music   --keys 'y4~~' --key-at 300 '<esc>' &
    run nomusic --keys 'n' --key-at 300 '<esc>' &
    run other   --keys 'x' --key-at 300 '<esc>' &
    run music386 --speed 386dx-33 --keys 'y4~~' --key-every 3 '<esc>' &
    wait
}

if [ "${1:-}" = "--compare" ] || [ "${1:-}" = "--fast-paths" ]; then
    if [ "$1" = "--compare" ]; then
        a=$2 b=$3 out=${4:-$(mktemp -d)} flags_b=""
    else
        a=$2 b=$2 out=${3:-$(mktemp -d)} flags_b=--no-fast-paths
    fi
    record "$a" "$out/a" &
    record "$b" "$out/b" "$flags_b" &
    wait
    if diff -r "$out/a" "$out/b" >"$out/diff.txt"; then
        echo "whole runs identical ($out)"
    else
        echo "whole runs differ: $out/diff.txt"; head -20 "$out/diff.txt"; exit 1
    fi
else
    record "$1" "$2"
fi
