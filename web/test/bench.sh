#!/bin/sh
# The page's size and its load-to-first-picture time (page load to the first title picture at
# full colour, the dialog answered on the way), as the browser test measures it: the median of
# RUNS runs (default 3) for BUILD_A, and for BUILD_B beside it, alternating, with the ratio.
#   web/test/bench.sh BUILD_A [BUILD_B]      (each BUILD/web assembled: make web)
set -e
here=$(cd "$(dirname "$0")" && pwd)
runs=${RUNS:-3}
# The browser test's own packages, as make web installs them (a checkout that never ran it).
[ -d "$here/../node_modules/puppeteer-core" ] || (cd "$here/.." && npm ci --no-audit --no-fund --loglevel=error)
measure() {  # BUILD -> one run's milliseconds; a run that did not get there ends the bench
    out=$(QUIB_WEB_STAGES=first node "$here/browser.mjs" "$1") &&
        ms=$(echo "$out" | sed -n 's/.*to the first title picture \([0-9]*\) ms.*/\1/p') && [ -n "$ms" ] ||
        { echo "web bench: a run of $1/web did not show the first picture" >&2; exit 1; }
    echo "$ms"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
a=""; b=""
i=0
while [ "$i" -lt "$runs" ]; do
    ms=$(measure "$1") || exit 1
    a="$a $ms"
    if [ -n "$2" ]; then
        ms=$(measure "$2") || exit 1
        b="$b $ms"
    fi
    i=$((i + 1))
done
ma=$(echo $a | tr ' ' '\n' | median)
echo "web bench: $1/web $(du -sb "$1/web" | cut -f1) bytes, load to first picture $ma ms (median of:$a)"
if [ -n "$2" ]; then
    mb=$(echo $b | tr ' ' '\n' | median)
    echo "web bench: $2/web $(du -sb "$2/web" | cut -f1) bytes, load to first picture $mb ms (median of:$b)"
    echo "web bench: time ratio B/A $(awk "BEGIN { printf \"%.2f\", $mb / $ma }"), size ratio B/A $(awk "BEGIN { printf \"%.2f\", $(du -sb "$2/web" | cut -f1) / $(du -sb "$1/web" | cut -f1) }")"
fi
