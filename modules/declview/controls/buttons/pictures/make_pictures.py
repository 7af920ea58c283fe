#!/usr/bin/env python3
"""Draws the check box's and the radio button's built-in picture strips.

Each strip is 90 x 18: five 18 x 18 cells (normal, focused, hovered, pressed, disabled).
MulSelect1 / SinSelect1: an unchecked box / ring; MulSelect2 / SinSelect2: a filled blue
box with a white tick / a filled blue ring with a white dot; the disabled cell is light
grey. Outside the shape the pixels are fully transparent. Run it in this folder to write
the four PNG files again (standard library only).
"""
import math
import struct
import zlib

CELL = 18
SS = 4  # samples per pixel and axis

# (border, fill) of the unchecked cells; (fill) of the checked ones. RGB.
UNCHECKED = [((0x3C, 0x8C, 0xE7), (0xFF, 0xFF, 0xFF)),
             ((0x1E, 0x6F, 0xD9), (0xFF, 0xFF, 0xFF)),
             ((0x3C, 0x8C, 0xE7), (0xEA, 0xF3, 0xFD)),
             ((0x1E, 0x6F, 0xD9), (0xD3, 0xE6, 0xFB)),
             ((0xD0, 0xD0, 0xD0), (0xF2, 0xF2, 0xF2))]
CHECKED = [(0x3C, 0x8C, 0xE7), (0x1E, 0x6F, 0xD9), (0x5A, 0xA0, 0xEE), (0x1A, 0x5F, 0xBF),
           (0xD0, 0xD0, 0xD0)]
WHITE = (0xFF, 0xFF, 0xFF)


def in_round_rect(x, y, l, t, r, b, rad):
    if x < l or x > r or y < t or y > b:
        return False
    cx = min(max(x, l + rad), r - rad)
    cy = min(max(y, t + rad), b - rad)
    return (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def box_layers(x, y):
    outer = in_round_rect(x, y, 2, 2, 16, 16, 2.5)
    inner = in_round_rect(x, y, 3, 3, 15, 15, 1.5)
    tick = min(seg_dist(x, y, 5.0, 9.0, 8.0, 12.0), seg_dist(x, y, 8.0, 12.0, 13.0, 6.0)) <= 1.1
    return outer, inner, tick


def ring_layers(x, y):
    d = math.hypot(x - 9.0, y - 9.0)
    return d <= 7.0, d <= 6.0, d <= 3.0


def sample(layers, cell, checked):
    """RGBA of one pixel: the average of SS x SS samples, each a colour or nothing."""
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SS):
        for sx in range(SS):
            x = cell[0] + (sx + 0.5) / SS
            y = cell[1] + (sy + 0.5) / SS
            outer, inner, mark = layers(x, y)
            if not outer:
                continue
            k = cell[2]
            if checked:
                colour = WHITE if mark else CHECKED[k]
            else:
                colour = UNCHECKED[k][1] if inner else UNCHECKED[k][0]
            for i in range(3):
                acc[i] += colour[i]
            acc[3] += 1
    n = SS * SS
    if acc[3] == 0:
        return (0, 0, 0, 0)
    # colour averaged over the covered samples, alpha by coverage
    return tuple(round(acc[i] / acc[3]) for i in range(3)) + (round(255 * acc[3] / n),)


def strip(layers, checked):
    rows = []
    for y in range(CELL):
        row = bytearray()
        for x in range(5 * CELL):
            k = x // CELL
            row += bytes(sample(layers, (x - k * CELL, y, k), checked))
        rows.append(bytes(row))
    return rows


def write_png(name, rows):
    width, height = len(rows[0]) // 4, len(rows)
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(name, "wb") as f:
        f.write(png)


write_png("MulSelect1.png", strip(box_layers, False))
write_png("MulSelect2.png", strip(box_layers, True))
write_png("SinSelect1.png", strip(ring_layers, False))
write_png("SinSelect2.png", strip(ring_layers, True))
