#!/usr/bin/env python3
"""runframes: what a whole run shows of the credits' start and of the closing picture's letters.

    build/bin/quibpc --keys 'y4~~' --key-at 250 '<esc>' --time-limit 245 \\
        --frames DIR --frame-every 35 build/quib2.exe
    tools/picgen/runframes.py DIR

Reads the rig's frames (DIR/frame-NNNNNN.png, NNNNNN the retraces before it) and prints:
  - the credits: the first 640 x 350 frame after the animation's 320 x 200 ones (the mode
    set), the first with text on it, and the time between them at 70.09 retraces a second
    (as exact as the frames given: every frame around the mode set for the exact figure);
  - the closing picture (its 320 x 400 frames): the scan lines of its letters (lines with
    more than 100 pixels whose red and green add up past 405 of 510) and the picture's lowest
    line that is not black, as the waves move them: the resting place and the range.
Standard library only (PNG through zlib).
"""
import collections
import os
import re
import struct
import sys
import zlib


def png_size(path):
    with open(path, "rb") as f:
        return struct.unpack(">II", f.read(24)[16:24])


def read_png(path):
    """Width, height and RGB rows of an 8-bit RGB, non-interlaced PNG (what the rig writes)."""
    data = open(path, "rb").read()
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour != 2:
                raise SystemExit("runframes: %s is not 8-bit RGB" % path)
        elif kind == b"IDAT":
            idat += body
        at += 12 + size
    raw, stride, rows, prior = zlib.decompress(idat), width * 3, [], bytearray(width * 3)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b, c = prior[i], prior[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prior = line
    return width, height, rows


def main():
    folder = sys.argv[1]
    frames = sorted((int(m.group(1)), name) for name in os.listdir(folder)
                    if (m := re.fullmatch(r"frame-(\d+)\.png", name)))
    mode_set, first_text, closing = None, None, []
    previous = None
    for number, name in frames:
        path = os.path.join(folder, name)
        width, height = png_size(path)
        if (width, height) == (640, 350):
            if previous == (320, 200) and mode_set is None:
                mode_set = number
            if mode_set is not None and first_text is None and any(any(v > 20 for v in r) for r in read_png(path)[2]):
                first_text = number
        elif (width, height) == (320, 400):
            rows = read_png(path)[2]
            letters = [y for y, r in enumerate(rows) if sum(1 for x in range(width) if r[3 * x] + r[3 * x + 1] > 405) > 100]
            shown = [y for y, r in enumerate(rows) if any(r)]
            if letters:
                closing.append((letters[0], letters[-1], shown[-1]))
        previous = (width, height)
    if mode_set is not None and first_text is not None:
        print("credits: mode set by frame %d, first text in frame %d: %d retraces (%.2f s)"
              % (mode_set, first_text, first_text - mode_set, (first_text - mode_set) / 70.086))
    if closing:
        rest, count = collections.Counter(closing).most_common(1)[0]
        print("closing: %d frames; at rest (%d of them) letters on scan lines %d..%d of 400, picture to line %d;"
              " letters from %d..%d to %d..%d, picture to lines %d..%d"
              % (len(closing), count, rest[0], rest[1], rest[2], min(c[0] for c in closing), min(c[1] for c in closing),
                 max(c[0] for c in closing), max(c[1] for c in closing), min(c[2] for c in closing),
                 max(c[2] for c in closing)))


if __name__ == "__main__":
    main()
