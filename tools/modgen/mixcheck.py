#!/usr/bin/env python3
"""mixcheck: the figures of a module's mix, heard through the demo's own replay and mixer.

    tools/modgen/mixcheck.py MODULE [--bin build/bin] [--rate 20000] [--seconds S]
                             [--bass-channel 1] [--split-hz 2000]

Prints, each on a line of its own:
  - every channel soloed (the other channels' notes removed, their song commands kept):
    RMS in dBFS over the whole render and its share above --split-hz (a coarser sampling
    than the mix's), and the spread between the loudest and the quietest;
  - the whole mix: RMS, peak (of 127: the largest distance from 128 in the card's bytes,
    which wraps past 127 instead of clipping), and the share of its energy above --split-hz;
  - every looped sample: the largest step between neighbouring bytes inside the loop, at the
    first wrap (the whole sample played, then the loop start) and at every later wrap (the
    mixer wraps three bytes before the loop's end);
  - the bass channel's note ends: how often its volume falls to 0 in one replay tick (a hard
    cut), and the largest fall of its volume in one tick.
Standard library only; the renders go through build/bin/modrender and build/bin/modtrace.
"""
import argparse
import cmath
import math
import os
import struct
import subprocess
import sys
import tempfile

HEADER = 1084
PATTERN = 1024


def read_mod(data):
    samples = []
    for i in range(31):
        h = data[20 + 30 * i: 50 + 30 * i]
        words, finetune, volume, rep_start, rep_words = struct.unpack(">HBBHH", h[22:30])
        samples.append({"name": h[:22].rstrip(b"\0").decode("latin-1"), "bytes": 2 * words,
                        "volume": volume, "loop_start": 2 * rep_start, "loop_bytes": 2 * rep_words})
    length = data[950]
    orders = list(data[952:952 + 128])
    patterns = max(orders[:length]) + 1
    offset = HEADER + patterns * PATTERN
    for s in samples:
        s["data"] = [b - 256 if b > 127 else b for b in data[offset: offset + s["bytes"]]]
        offset += s["bytes"]
    return samples, patterns, orders[:length]


def song_rows(data, orders):
    """Rows the song plays once through: each pattern up to its first break or jump."""
    rows = 0
    for p in orders:
        for row in range(64):
            rows += 1
            cells = data[HEADER + p * PATTERN + row * 16: HEADER + p * PATTERN + row * 16 + 16]
            if any(cells[c * 4 + 2] & 0x0F in (0xB, 0xD) for c in range(4)):
                break
    return rows


def solo(data, patterns, channel):
    """The module with only `channel`'s notes: the others keep their speed, jump and break commands."""
    out = bytearray(data)
    for p in range(patterns):
        for row in range(64):
            for c in range(4):
                if c == channel:
                    continue
                at = HEADER + p * PATTERN + row * 16 + c * 4
                effect, param = out[at + 2] & 0x0F, out[at + 3]
                keep = effect in (0xB, 0xD, 0xF) or (effect == 0xE and param >> 4 in (0x6, 0xE))
                out[at:at + 4] = bytes([0, 0, effect, param]) if keep else bytes(4)
    return bytes(out)


def render(modrender, path, rate, seconds):
    with tempfile.NamedTemporaryFile(suffix=".wav") as wav:
        subprocess.run([modrender, path, "--rate", str(rate), "--seconds", str(seconds), "-o", wav.name], check=True)
        raw = open(wav.name, "rb").read()
    at = 12
    while at + 8 <= len(raw):
        kind, size = raw[at:at + 4], struct.unpack("<I", raw[at + 4:at + 8])[0]
        if kind == b"data":
            return [b - 128 for b in raw[at + 8: at + 8 + size]]
        at += 8 + size + (size & 1)
    raise SystemExit("mixcheck: no data chunk in the render")


def dbfs(samples):
    if not samples:
        return -math.inf
    power = sum(s * s for s in samples) / len(samples)
    return 10 * math.log10(power / (128.0 * 128.0)) if power > 0 else -math.inf


def fft(x):
    n = len(x)
    if n == 1:
        return x
    even, odd = fft(x[0::2]), fft(x[1::2])
    out = [0j] * n
    for k in range(n // 2):
        t = cmath.exp(-2j * math.pi * k / n) * odd[k]
        out[k], out[k + n // 2] = even[k] + t, even[k] - t
    return out


def high_share(samples, rate, split_hz, block=2048, hop=4):
    """Share of the spectral energy above split_hz, over Hann-windowed blocks (every hop-th one)."""
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / block) for i in range(block)]
    split = int(split_hz * block / rate)
    low = high = 0.0
    for start in range(0, len(samples) - block, block * hop):
        spectrum = fft([complex(samples[start + i] * window[i]) for i in range(block)])
        for k in range(1, block // 2):
            e = abs(spectrum[k]) ** 2
            if k >= split:
                high += e
            else:
                low += e
    return high / (low + high) if low + high else 0.0


def loop_seams(samples):
    rows = []
    for number, s in enumerate(samples, 1):
        d, start, length = s["data"], s["loop_start"], s["loop_bytes"]
        if length < 8 or not d:
            continue
        end = start + length           # the first pass plays every byte up to here
        later = end - 3                # later passes wrap here
        inside = max(abs(d[i + 1] - d[i]) for i in range(start, later - 1))
        first = abs(d[start] - d[end - 1])
        again = abs(d[start] - d[later - 1])
        rows.append((number, s["name"], inside, first, again))
    return rows


def bass_falls(modtrace, path, channel, ticks):
    """The channel's note ends: how often its volume falls to 0 in one tick, and the largest
    fall of its volume in one tick (a cut falls from the note's full volume)."""
    out = subprocess.run([modtrace, path, "--ticks", str(ticks)], check=True, capture_output=True, text=True).stdout
    previous, cuts, largest = 0, 0, 0
    for line in out.splitlines():
        if line.startswith("#"):
            continue
        fields = line.split()
        volume = int(fields[5 + 3 * channel + 1])
        if volume == 0 and previous > 0:
            cuts += 1
        largest = max(largest, previous - volume)
        previous = volume
    return cuts, largest


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("module")
    parser.add_argument("--bin", default="build/bin")
    parser.add_argument("--rate", type=int, default=20000)
    parser.add_argument("--seconds", type=float, default=0, help="default: the song's length")
    parser.add_argument("--bass-channel", type=int, default=1)
    parser.add_argument("--split-hz", type=float, default=2000)
    args = parser.parse_args()
    modrender = os.path.join(args.bin, "modrender")
    modtrace = os.path.join(args.bin, "modtrace")

    data = open(args.module, "rb").read()
    samples, patterns, orders = read_mod(data)
    seconds = args.seconds or song_rows(data, orders) * 6 / 50.0  # speed 6; a faster song only renders more

    levels = []
    with tempfile.TemporaryDirectory() as tmp:
        for c in range(4):
            path = os.path.join(tmp, "solo%d.mod" % c)
            open(path, "wb").write(solo(data, patterns, c))
            alone = render(modrender, path, args.rate, seconds)
            level = dbfs(alone)
            levels.append(level)
            print("channel %d soloed: %.1f dBFS, %.1f %% of its energy above %d Hz"
                  % (c, level, 100 * high_share(alone, args.rate, args.split_hz, hop=16), args.split_hz))
    print("channel spread: %.1f dB" % (max(levels) - min(levels)))

    mix = render(modrender, args.module, args.rate, seconds)
    print("mix: %.1f dBFS, peak %d of 127" % (dbfs(mix), max(abs(s) for s in mix)))
    print("energy above %d Hz: %.1f %%" % (args.split_hz, 100 * high_share(mix, args.rate, args.split_hz)))

    for number, name, inside, first, again in loop_seams(samples):
        verdict = "ok" if max(first, again) <= inside else "STEP"
        print("loop %2d %-12s inside %3d, first wrap %3d, later wraps %3d  %s" % (number, name, inside, first, again, verdict))

    cuts, largest = bass_falls(modtrace, args.module, args.bass_channel, int(seconds * 50))
    print("channel %d note ends: %d falls to 0 in one tick; the largest fall in one tick is %d"
          % (args.bass_channel, cuts, largest))


if __name__ == "__main__":
    sys.exit(main())
