#!/usr/bin/env python3
"""picturecheck: the figures of the pictures and the credits text that a run shows.

    tools/picgen/picturecheck.py build/assets build/parts/gen/wave_pic.bin

- the floor backdrop: pixels of its shown part (rows 0..139, columns 0..255) in entry 250,
  which the floor program pulses grey every frame;
- the closing picture: palette entry 0 (the fill below the shown rows 26..131), the pixels in
  it, and the rows of its letters (rows with more than 100 bright pixels) against those rows
  and in video memory (where the waves stretch them on screen: tools/picgen/runframes.py);
- the credits text: its rows, and the first row with text (the scroller shows row r after
  28 x (r + 2) frames, the first 28 being blank).
"""
import os
import sys


def main():
    assets, closing = sys.argv[1], sys.argv[2]

    back = open(os.path.join(assets, "floor_back.rix"), "rb").read()
    pixels = back[10 + 768:]
    pulsing = sum(1 for y in range(140) for x in range(256) if pixels[y * 320 + x] == 250)
    print("floor backdrop: %d shown pixels in entry 250" % pulsing)

    wave = open(closing, "rb").read()
    pal, px = wave[:768], wave[768:]
    print("closing picture: entry 0 = (%d, %d, %d), %d pixels in it" % (pal[0], pal[1], pal[2], px.count(0)))
    rows = [y for y in range(200)
            if sum(1 for x in range(320) if pal[px[y * 320 + x] * 3] + pal[px[y * 320 + x] * 3 + 1] > 100) > 100]
    if rows:
        print("closing picture: letters on rows %d..%d of the shown 26..131 (%d rows below the top, %d above the foot),"
              " video rows %d..%d (two a row; the waves move them on screen, see runframes.py)"
              % (rows[0], rows[-1], rows[0] - 26, 131 - rows[-1], 2 * (rows[0] - 26), 2 * (rows[-1] - 26) + 1))

    text = open(os.path.join(assets, "credits.txt"), "rb").read()
    lines = [text[i:i + 20].decode("latin-1") for i in range(0, len(text), 22)]
    end = next(i for i, l in enumerate(lines) if l.startswith("/"))
    first = next(i for i, l in enumerate(lines[:end]) if l.strip())
    print("credits: %d rows before the end row; first text on row %d, at the bottom of the screen after %d frames"
          " (%.2f s)" % (end, first, 28 * (first + 1) + 1, (28 * (first + 1) + 1) / 70.0))


if __name__ == "__main__":
    main()
