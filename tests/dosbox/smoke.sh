#!/bin/sh
# DOSBox smoke test: the packed demo, in Debian's DOSBox as an independent PC, answers its
# dialog from keys we choose, runs to the end and says farewell. The dialog keys go into the
# BIOS keyboard buffer through STUFKEYS.EXE; later keys (Esc to end effects early, any key
# for the closing stage) are real key events sent by xdotool to DOSBox under Xvfb.
#
#   smoke.sh BUILD_DIR KEYS EXPECTED_TRANSCRIPT
set -eu
build=$1
keys=$2
expected=$3
work=$(mktemp -d /tmp/quib2-smoke.XXXXXX)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cp "$build/quib2.exe" "$build/dos/stufkeys.exe" "$work/"
conf="$work/dosbox.conf"
cat "$(dirname "$0")/../../tools/dosbox/dosbox.conf" > "$conf"
cat >> "$conf" <<AUTO
[autoexec]
mount c "$work"
c:
stufkeys.exe $keys
quib2.exe > OUT.TXT
exit
AUTO

# A display of our own, so key events can reach DOSBox; the sound goes nowhere.
display=":$(( ($$ % 400) + 100 ))"
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
DISPLAY=$display SDL_AUDIODRIVER=dummy dosbox -conf "$conf" -noconsole >/dev/null 2>&1 &
dosbox_pid=$!

# Esc every few seconds ends the effects that listen to it; the closing stage ends at any key.
limit=600
elapsed=0
while kill -0 "$dosbox_pid" 2>/dev/null; do
    sleep 3
    elapsed=$((elapsed + 3))
    # No window manager runs under Xvfb, so the window gets the focus directly (activation
    # would need one) and the key goes to whatever has the focus.
    win=$(DISPLAY=$display xdotool search --class dosbox 2>/dev/null | head -1)
    if [ -n "$win" ]; then
        DISPLAY=$display xdotool windowfocus "$win" >/dev/null 2>&1 || true
        DISPLAY=$display xdotool key Escape >/dev/null 2>&1 || true
    fi
    if [ "$elapsed" -ge "$limit" ]; then
        kill "$dosbox_pid" 2>/dev/null || true
        echo "smoke: DOSBox still running after ${limit}s" >&2
        exit 1
    fi
done

if ! cmp -s "$work/OUT.TXT" "$expected"; then
    echo "smoke: transcript differs from $expected:" >&2
    diff "$expected" "$work/OUT.TXT" >&2 || true
    exit 1
fi
echo "smoke: transcript as expected after ${elapsed}s"
