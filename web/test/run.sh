#!/bin/sh
# The browser test as CTest runs it: assemble BUILD/web from BUILD/quib2.exe, then drive it.
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD}" && pwd)
"$here/../build.sh" "$build"
exec node "$here/browser.mjs" "$build"
