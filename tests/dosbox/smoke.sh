#!/bin/sh
# DOSBox smoke test: the packed demo, in Debian's DOSBox as an independent PC, answers its
# dialog from keys we choose, runs to the end and says farewell. The dialog keys go into the
# BIOS keyboard buffer through STUFKEYS.EXE; later keys (Esc to end effects early, any key
# for the closing stage) are real key events sent by xdotool to DOSBox under Xvfb. What
# DOSBox's mixer puts out goes to a file (SDL's disk audio driver), so the test also knows
# whether the Sound Blaster sounded: music must be heard when chosen, nothing when declined.
#
#   smoke.sh BUILD_DIR KEYS EXPECTED_TRANSCRIPT sound|silence
set -eu
build=$1
keys=$2
expected=$3
want_sound=${4:-}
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

# A display of our own, so key events can reach DOSBox; the sound goes to a file.
# Xvfb picks a free display itself and writes its number, so runs never share one. Without
# -noreset the server resets each time its last client leaves (xdotool's query, a DOSBox that
# quit), and a DOSBox that connects meanwhile may fail to open its window.
start_display() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    tries=0
    until [ -s "$work/display" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
            echo "smoke: Xvfb did not start" >&2
            exit 1
        fi
        sleep 0.1
    done
    display=":$(head -n 1 "$work/display")"
    # The number can come before the server takes clients; DOSBox started too soon cannot open
    # its window and quits at once.
    tries=0
    until DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "smoke: Xvfb on $display takes no clients" >&2
            exit 1
        fi
        sleep 0.1
    done
}
start_display

# One DOSBox run: Esc every few seconds ends the effects that listen to it; the closing
# stage ends at any key. DOSBox's own messages go to dosbox.log.
run_dosbox() {
    rm -f "$work/OUT.TXT" "$work/audio.raw"
    DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
        dosbox -conf "$conf" -noconsole >"$work/dosbox.log" 2>&1 &
    dosbox_pid=$!
    limit=600
    elapsed=0
    # Esc every second from the third on (by then the stuffed dialog keys have been read), and
    # a look every second whether DOSBox has ended.
    while kill -0 "$dosbox_pid" 2>/dev/null; do
        sleep 1
        elapsed=$((elapsed + 1))
        [ "$elapsed" -ge 3 ] || continue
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
}

# A DOSBox that quits before it ran the demo failed to start (no window, no audio device);
# that says nothing about the demo, so it gets one more start. A demo that ran is never rerun.
run_dosbox
if [ ! -f "$work/OUT.TXT" ]; then
    echo "smoke: DOSBox ended after ${elapsed}s without running the demo; its messages:" >&2
    sed 's/^/  /' "$work/dosbox.log" >&2
    # The second start gets a new display too, in case this one is the trouble.
    echo "smoke: starting DOSBox once more, on a new display (Xvfb on $display said:)" >&2
    sed 's/^/  /' "$work/xvfb.log" >&2
    start_display
    run_dosbox
fi

if [ ! -f "$work/OUT.TXT" ]; then
    echo "smoke: DOSBox ended after ${elapsed}s without running the demo (no OUT.TXT); its messages:" >&2
    sed 's/^/  /' "$work/dosbox.log" >&2
    exit 1
fi
if ! cmp -s "$work/OUT.TXT" "$expected"; then
    echo "smoke: transcript differs from $expected:" >&2
    diff "$expected" "$work/OUT.TXT" >&2 || true
    exit 1
fi
# 16-bit stereo at the mixer's rate; its loudest sample tells sound from silence.
if [ -n "$want_sound" ]; then
    peak=$(python3 -c 'import sys,array; a=array.array("h"); d=open(sys.argv[1],"rb").read(); a.frombytes(d[:len(d)//2*2]); print(max((abs(x) for x in a), default=0))' "$work/audio.raw")
    case "$want_sound" in
        sound) [ "$peak" -ge 1000 ] || { echo "smoke: music chosen but DOSBox played no sound (peak $peak)" >&2; exit 1; } ;;
        silence) [ "$peak" -lt 1000 ] || { echo "smoke: music declined but DOSBox played sound (peak $peak)" >&2; exit 1; } ;;
    esac
    echo "smoke: $want_sound as expected (peak $peak)"
fi
echo "smoke: transcript as expected after ${elapsed}s"
