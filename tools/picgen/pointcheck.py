#!/usr/bin/env python3
"""pointcheck: the point scenes' colours against the swirl behind them.

    tools/picgen/pointcheck.py build/assets/points_pal.bin build/assets/points_pic.raw

Luminance is Rec. 601 luma of the DAC colour on a 0..255 scale. The swirl's entries 65..255
turn one place a frame, so over a turn every pixel shows every entry: its distribution is that
of the picture's pixels taken over all 191 turns. Prints the swirl's median and 90th
percentile, the luminance of the points' colours 1 to 64 (lowest, and 1 to 16), and how many
lie at or below that percentile.
"""
import sys


def luma(pal, i):
    r, g, b = (pal[3 * i + k] * 255 / 63 for k in range(3))
    return 0.299 * r + 0.587 * g + 0.114 * b


def main():
    pal = open(sys.argv[1], "rb").read()
    pixels = open(sys.argv[2], "rb").read()
    cycle = [luma(pal, i) for i in range(65, 255)] + [0.0]  # the program sets entry 255 black
    counts = [0] * 191
    for p in pixels:
        if p >= 65:
            counts[p - 65] += 1
    # Over all turns each pixel passes through every entry once: every entry weighs the same.
    values = sorted(cycle)
    median, p90 = values[len(values) // 2], values[int(len(values) * 0.9)]
    points = [luma(pal, i) for i in range(1, 65)]
    print("swirl: median %.0f, 90th percentile %.0f, brightest %.0f" % (median, p90, values[-1]))
    print("points 1..16: %s" % " ".join("%.0f" % v for v in points[:16]))
    print("points: dimmest %.0f, brightest %.0f; %d of 64 at or below the swirl's 90th percentile"
          % (min(points), max(points), sum(v <= p90 for v in points)))


if __name__ == "__main__":
    main()
