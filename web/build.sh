#!/bin/sh
# Assemble BUILD/web (default build/web) from BUILD/quib2.exe; installs the pinned npm packages
# into web/node_modules first when they are missing or older than package-lock.json.
set -e
web=$(cd "$(dirname "$0")" && pwd)
build=${1:-$web/../build}
stamp="$web/node_modules/.package-lock.json"
if [ ! -f "$stamp" ] || [ "$web/package-lock.json" -nt "$stamp" ]; then
    (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
fi
exec node "$web/assemble.mjs" "$build"
