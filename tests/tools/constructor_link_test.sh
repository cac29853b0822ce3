#!/bin/sh
# The DOS link of quib2.exe and of a part program refuses a global constructor (neither
# start-up runs one), and links the same program without it.
#   constructor_link_test.sh CLANG LLD DOS_LD PART_LD
set -eu
cxx=$1 lld=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
flags="-m16 -march=i386 -Os -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -mregparm=3 -fno-asynchronous-unwind-tables -fno-threadsafe-statics"
cat >"$dir/start.S" <<'ASM'
    .code16
    .globl _start
_start:
    calll QuibMain
    calll PartMain
    .globl QuibPspSegment
QuibPspSegment:
    .word 0
ASM
printf 'extern "C" void QuibMain() {}\nextern "C" void PartMain() {}\n' >"$dir/plain.cpp"
printf 'volatile int Source = 3;\nint Counter = Source;  // read at start-up: a dynamic initialisation\nextern "C" void QuibMain() {}\nextern "C" void PartMain() {}\n' >"$dir/ctor.cpp"
"$cxx" -m16 -c "$dir/start.S" -o "$dir/start.o"
for f in plain ctor; do "$cxx" $flags -c "$dir/$f.cpp" -o "$dir/$f.o"; done
shift 2
for script in "$@"; do
    "$lld" -m elf_i386 -nostdlib --gc-sections --no-check-sections -T "$script" "$dir/start.o" "$dir/plain.o" \
        -o "$dir/plain.elf" || { echo "$script: a program without constructors did not link"; exit 1; }
    if "$lld" -m elf_i386 -nostdlib --gc-sections --no-check-sections -T "$script" "$dir/start.o" "$dir/ctor.o" \
        -o "$dir/ctor.elf" 2>"$dir/err.txt"; then
        echo "$script: a program with a global constructor linked"; exit 1
    fi
    grep -q "global constructor" "$dir/err.txt" || { echo "$script: failed for another reason:"; cat "$dir/err.txt"; exit 1; }
done
echo "both links refuse a global constructor"
