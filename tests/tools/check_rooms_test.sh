#!/bin/sh
# tools/check-rooms.py on two small trees: a circle through three rooms (and one through a
# part program's folder) is named with the include that makes each step; a layered tree passes.
set -eu
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/shell" "$tree/video" "$tree/core" "$tree/parts/common" "$tree/parts/flame"
printf '#include "video/stages.h"\n#include "core/keys.h"\n' >"$tree/shell/shell.cpp"
printf '#include "core/keys.h"\n' >"$tree/video/stages.h"
printf '#include "platform/platform.h"\n' >"$tree/core/keys.h"
printf '#include "parts/common/part.h"\n' >"$tree/parts/flame/flame.cpp"
printf '#include <stdint.h>\n' >"$tree/parts/common/part.h"
python3 "$check" "$tree" || { echo "a layered tree was refused"; exit 1; }

printf '#include "shell/shell.h"\n' >>"$tree/core/keys.h"
printf '#include "parts/flame/flame.h"\n' >>"$tree/parts/common/part.h"
if out=$(python3 "$check" "$tree"); then echo "circles not found"; exit 1; fi
echo "$out"
echo "$out" | grep -qx 'rooms in a circle: core -> shell -> video -> core'
echo "$out" | grep -qx '  core -> shell: core/keys.h:2'
echo "$out" | grep -qx 'rooms in a circle: parts/common -> parts/flame -> parts/common'
