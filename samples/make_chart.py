#!/usr/bin/env python3
"""Writes samples/chart.png: a 512x384 RGBA test chart for trying resizers.

Standard library only. The chart is built to show what resampling does:

  top left      zone plate (rings whose frequency rises to the pixel limit)
  top right     line pairs with periods 2..8 px, both directions, and
                checkerboards with 1, 2, 4 and 8 px squares
  middle        a full-saturation hue sweep fading to white and to black,
                then red, green, blue and grey ramps
  bottom        a colour pattern under an alpha gradient (opaque left,
                transparent right), and a Siemens star

Usage: python3 samples/make_chart.py [output.png]
"""

import math
import os
import struct
import sys
import zlib

WIDTH = 512
HEIGHT = 384


def clamp_byte(v):
    return max(0, min(255, int(round(v))))


def hue_rgb(h):
    """Fully saturated colour for hue h in [0, 1)."""
    h6 = (h % 1.0) * 6.0
    sector = int(h6)
    f = h6 - sector
    table = [
        (1.0, f, 0.0),
        (1.0 - f, 1.0, 0.0),
        (0.0, 1.0, f),
        (0.0, 1.0 - f, 1.0),
        (f, 0.0, 1.0),
        (1.0, 0.0, 1.0 - f),
    ]
    return table[sector % 6]


def zone_plate(x, y):
    # Local frequency r / (2 * 128) cycles per pixel: Nyquist at radius 128.
    cx, cy = 127.5, 95.5
    r2 = (x - cx) ** 2 + (y - cy) ** 2
    v = 0.5 + 0.5 * math.cos(math.pi * r2 / 256.0)
    g = clamp_byte(255 * v)
    return (g, g, g, 255)


def line_pairs_and_checkers(x, y):
    lx = x - 256
    if y < 96:
        # Five blocks of bars, periods 2, 3, 4, 6, 8; vertical bars on the
        # upper half, horizontal ones on the lower half.
        periods = (2, 3, 4, 6, 8)
        block = min(lx * len(periods) // 256, len(periods) - 1)
        p = periods[block]
        coord = lx if y < 48 else y
        on = (coord % p) < (p // 2 if p > 2 else 1)
        g = 255 if on else 0
        return (g, g, g, 255)
    # Checkerboards of 1, 2, 4 and 8 px squares, 64 px wide each, tinted so
    # colour channels alias differently.
    sizes = (1, 2, 4, 8)
    s = sizes[min(lx // 64, 3)]
    on = ((lx // s) + (y // s)) % 2 == 0
    tints = ((255, 255, 255), (255, 64, 64), (64, 255, 64), (64, 96, 255))
    tint = tints[min(lx // 64, 3)]
    return tint + (255,) if on else (0, 0, 0, 255)


def gradients(x, y):
    t = x / (WIDTH - 1)
    if y < 240:
        # Hue sweep: fades to white at the top, black at the bottom.
        r, g, b = hue_rgb(t)
        u = (y - 192) / 47.0
        if u < 0.5:
            w = 1.0 - 2.0 * u  # towards white
            r, g, b = (c + (1.0 - c) * w for c in (r, g, b))
        else:
            k = 2.0 * (u - 0.5)  # towards black
            r, g, b = (c * (1.0 - k) for c in (r, g, b))
        return (clamp_byte(255 * r), clamp_byte(255 * g), clamp_byte(255 * b), 255)
    band = (y - 240) // 12
    v = clamp_byte(255 * t)
    ramps = ((v, 0, 0), (0, v, 0), (0, 0, v), (v, v, v))
    return ramps[min(band, 3)] + (255,)


def star(x, y):
    cx, cy = 447.5, 335.5
    dx, dy = x - cx, y - cy
    if dx * dx + dy * dy > 46.0 * 46.0:
        return None
    spokes = 36
    angle = math.atan2(dy, dx)
    on = int(math.floor(angle / (2 * math.pi) * 2 * spokes)) % 2 == 0
    g = 0 if on else 255
    return (g, g, g, 255)


def alpha_area(x, y):
    s = star(x, y)
    if s is not None:
        return s
    # Diagonal colour stripes under an alpha ramp that also dips towards the
    # bottom edge, so both directions of alpha filtering show.
    r, g, b = hue_rgb(((x + y) // 16) / 8.0)
    ax = 1.0 - x / (WIDTH - 1)
    ay = 1.0 - 0.5 * (y - 288) / 95.0
    return (clamp_byte(255 * r), clamp_byte(255 * g), clamp_byte(255 * b),
            clamp_byte(255 * ax * ay))


def pixel(x, y):
    if y < 192:
        return zone_plate(x, y) if x < 256 else line_pairs_and_checkers(x, y)
    if y < 288:
        return gradients(x, y)
    return alpha_area(x, y)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(row, prev, bpp):
    """Picks the PNG filter with the smallest sum of absolute residuals."""
    best = None
    n = len(row)
    for ftype in range(5):
        out = bytearray(n + 1)
        out[0] = ftype
        for i in range(n):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 0:
                pred = 0
            elif ftype == 1:
                pred = a
            elif ftype == 2:
                pred = b
            elif ftype == 3:
                pred = (a + b) // 2
            else:
                pred = paeth(a, b, c)
            out[i + 1] = (row[i] - pred) & 0xFF
        score = sum(v if v < 128 else 256 - v for v in out[1:])
        if best is None or score < best[0]:
            best = (score, out)
    return best[1]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(width, height, rows):
    raw = bytearray()
    prev = bytes(width * 4)
    for row in rows:
        raw += filter_row(row, prev, 4)
        prev = row
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "chart.png")
    rows = []
    for y in range(HEIGHT):
        row = bytearray()
        for x in range(WIDTH):
            row += bytes(pixel(x, y))
        rows.append(bytes(row))
    data = encode_png(WIDTH, HEIGHT, rows)
    with open(out_path, "wb") as f:
        f.write(data)
    print("wrote %s (%dx%d RGBA, %d bytes)" % (out_path, WIDTH, HEIGHT, len(data)))


if __name__ == "__main__":
    main()
