#!/bin/sh
# Fails when a linked DOS program holds an x87 instruction: the demo must run on a 386
# without a coprocessor. Every x87 mnemonic starts with "f" (fld, fadd, fwait, ...).
set -e
elf="$1"
hits=$(objdump -d -M i8086 -j .text "$elf" | awk -F'\t' 'NF >= 3 { split($3, w, " "); if (w[1] ~ /^f/ && w[1] != "fs") print }' | head -5)
if [ -n "$hits" ]; then
    echo "check-no-x87: $elf holds x87 instructions (no coprocessor on a plain 386):" >&2
    echo "$hits" >&2
    exit 1
fi
