#!/bin/sh
# Run BUILD/quib2.exe (default build/) in DOSBox in a window, from its own directory and under its own name.
set -e
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
exe="$build/quib2.exe"
[ -f "$exe" ] || { echo "run.sh: $exe is not built (make run builds it)"; exit 1; }
conf=$(mktemp /tmp/quib2-dosbox.XXXXXX.conf)
trap 'rm -f "$conf"' EXIT
cat "$top/tools/dosbox/dosbox.conf" > "$conf"
cat >> "$conf" <<AUTO
[autoexec]
mount c "$build"
c:
quib2.exe
exit
AUTO
exec dosbox -conf "$conf"
