#!/usr/bin/env python3
"""stagelevels: the music's level under each stage of a whole run in the rig.

    build/bin/quibpc --keys 'y4~~' --key-at 300 '<esc>' --trace-kinds stage \\
        --trace T.txt --wav RUN.wav build/quib2.exe
    tools/modgen/stagelevels.py T.txt RUN.wav [CARD_START_SECONDS]

Takes the stage starts from the trace (mode sets, part programs' child PSPs and exits), the
card's first play command (DSP 14h or 1Ch on port 2xCh, when the trace has `out` lines;
otherwise CARD_START_SECONDS, default 0.009, where it lies in a run with music at the
default speed) as the WAV's time 0, and prints for
each stretch between two stage starts its RMS in dBFS and how many bars of 1.92 s (the first
module's 16 rows of 6 ticks at 50 ticks a second) after the card's start it begins.
"""
import math
import struct
import sys


def wav_samples(path):
    raw = open(path, "rb").read()
    rate = struct.unpack("<I", raw[24:28])[0]
    at = 12
    while at + 8 <= len(raw):
        kind, size = raw[at:at + 4], struct.unpack("<I", raw[at + 4:at + 8])[0]
        if kind == b"data":
            return rate, raw[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    raise SystemExit("stagelevels: no data chunk")


def main():
    trace, wav = sys.argv[1], sys.argv[2]
    given = float(sys.argv[3]) if len(sys.argv) > 3 else 0.009
    starts, play = [], None
    for line in open(trace):
        f = line.split()
        t = int(f[0]) / 1e9
        if f[1] == "out" and play is None and f[2].endswith("C") and f[2].startswith("02") and f[3] in ("14", "1C"):
            play = t
        elif f[1] == "stage" and (f[2] == "mode" or f[2] == "child-psp" or f[2] == "exit"):
            if not starts or t - starts[-1][0] > 0.5:
                starts.append((t, " ".join(f[2:4])))
    if play is None:
        play = given
    rate, data = wav_samples(wav)
    print("card starts at %.3f s" % play)
    ends = [s[0] for s in starts[1:]] + [play + len(data) / rate]
    for (t, what), end in zip(starts, ends):
        a, b = max(0, int((t - play) * rate)), min(len(data), int((end - play) * rate))
        if b <= a:
            continue
        part = data[a:b]
        power = sum((x - 128) ** 2 for x in part) / len(part)
        level = 10 * math.log10(power / 16384.0) if power else -math.inf
        print("%8.2f s  bar %5.1f  %-16s %6.1f dBFS" % (t, (t - play) / 1.92, what, level))


if __name__ == "__main__":
    main()
