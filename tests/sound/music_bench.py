#!/usr/bin/env python3
"""The music's cost in the DOS build, measured in the rig.

    tests/sound/music_bench.py BUILD_DIR

Runs BUILD_DIR/quib2.exe in quibpc as a 386DX-33 (the rig's 6,000,000 instructions per
second) with music at 20,000 Hz, DMA 1, IRQ 7, and reads the port trace:

- the pre-fill lies between the DSP's transfer start (14h FFh FFh) and the timer's 50 Hz
  control word (36h to port 43h); its instructions, divided by the sample bytes the voices
  read meanwhile (modrender --prefill-voice-bytes, the same module through the host build),
  give the instructions per voice and output sample, ticks and piece set-up included;
- every pump call begins with the 8237 flip-flop reset and two reads of the count port and
  lasts until the next port access; their share of the time from 4 s to 11 s (the first
  module over the picture show, four voices) is the music's share of the processor.
"""
import os
import subprocess
import sys
import tempfile

SPEED = 6_000_000  # instructions per second of the rig's 386dx-33
FIRST_MODULE = 575000


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    exe = os.path.join(build, "quib2.exe")
    with tempfile.TemporaryDirectory() as tmp:
        trace = os.path.join(tmp, "trace.txt")
        subprocess.run([os.path.join(build, "bin", "quibpc"), "--keys", "y4~~", "--speed", "386dx-33",
                        "--time-limit", "12", "--trace", trace, "--trace-kinds", "out,in", exe],
                       check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        events = []
        with open(trace) as f:
            for line in f:
                p = line.split()
                if len(p) >= 4 and p[1] in ("in", "out"):
                    events.append((int(p[0]), p[1], p[2], p[3]))
    voice_bytes = int(subprocess.run(
        [os.path.join(build, "bin", "modrender"), exe, "--offset", str(FIRST_MODULE), "--rate", "20000",
         "--prefill-voice-bytes"], check=True, capture_output=True, text=True).stdout)

    start = next(i for i, e in enumerate(events) if e[1:] == ("out", "022C", "14"))
    t0 = events[start + 2][0]
    t1 = next(e[0] for e in events[start:] if e[1:] == ("out", "0043", "36"))
    prefill = (t1 - t0) * SPEED / 1e9
    print(f"pre-fill: {prefill:.0f} instructions for {voice_bytes} voice samples: "
          f"{prefill / voice_bytes:.2f} instructions per voice and sample")

    busy, first, last, i = 0, None, None, 0
    while i + 3 < len(events):
        t, kind, port, _ = events[i]
        if kind == "out" and port == "000C" and events[i + 1][2] == "0003" and events[i + 2][2] == "0003":
            if 4e9 < t < 11e9:
                busy += events[i + 3][0] - events[i + 2][0]
                first = t if first is None else first
                last = t
            i += 3
        else:
            i += 1
    if first is None or last == first:
        sys.exit("no pump calls between 4 s and 11 s")
    print(f"music share of a 386DX-33 at 20,000 Hz, 4 voices: {100.0 * busy / (last - first):.1f} %")


if __name__ == "__main__":
    main()
