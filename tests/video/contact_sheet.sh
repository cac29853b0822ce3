#!/bin/sh
# A contact sheet of the whole demo: one frame every three seconds of the run, 160 x 100 each,
# ten a row, from the packed demo in the rig (music on, the closing part ended by a key).
#   tests/video/contact_sheet.sh [BUILD] [OUT.png]    (default build, BUILD/contact-sheet.png)
set -e
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
OUT=${2:-$BUILD/contact-sheet.png}
"$BUILD/bin/quibpc" --keys 'y4~~' --key-at 240 '<space>' --speed 386dx-33 --console /dev/null \
    --contact-sheet "$OUT" --sheet-every 210 "$BUILD/quib2.exe"
echo "$OUT"
