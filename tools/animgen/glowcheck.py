#!/usr/bin/env python3
"""glowcheck: how flat the burst's glow is in a frame of the animation.

    build/bin/quibpreview build/assets build/preview
    tools/animgen/glowcheck.py build/preview/anim/frame23.png

Walks out from the burst's centre (the middle of the frame) along a line every
3 degrees, 10 to 100 pixels of the 320 x 200 frame, and measures the runs of one colour
among the glow's pixels (red at least green at least blue, red above 40: the ramp from deep
red through orange to white). A posterised glow shows as rings: runs as wide as the rings;
a dithered one as runs of a pixel or two. Prints the median, the 90th percentile and the
longest run.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "picgen"))
from runframes import read_png  # noqa: E402


def main():
    width, height, rows = read_png(sys.argv[1])
    step = width // 320  # the preview draws each pixel 2 x 2
    pixel = lambda x, y: rows[y * step][3 * x * step:3 * x * step + 3]
    w, h = width // step, height // step
    cx, cy = w // 2, h // 2
    runs = []
    for degrees in range(0, 360, 3):
        last, run = None, 0
        for r in range(10, 100):
            x = int(round(cx + r * math.cos(math.radians(degrees))))
            y = int(round(cy + r * math.sin(math.radians(degrees))))
            if not (0 <= x < w and 0 <= y < h):
                break
            c = pixel(x, y)
            glow = c[0] >= c[1] >= c[2] and c[0] > 40
            if glow and c == last:
                run += 1
                continue
            if last is not None and run:
                runs.append(run)
            last, run = (c, 1) if glow else (None, 0)
        if run:
            runs.append(run)
    runs.sort()
    print("glow around (%d, %d): %d runs of one colour, median %d, 90th percentile %d, longest %d pixels"
          % (cx, cy, len(runs), runs[len(runs) // 2], runs[int(len(runs) * 0.9)], runs[-1]))


if __name__ == "__main__":
    main()
