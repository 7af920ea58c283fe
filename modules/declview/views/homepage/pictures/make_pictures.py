#!/usr/bin/env python3
"""Draws the home page's pictures (standard library only; run it in this folder).

- Marker.png: the 4 x 16 blue marker before the page's title (built into the module).
- ../../../../../install/AppModules/DUNLIN/M7/AppComs/Images/Homepage/Home.png: the 48 x 48
  picture of the default layout's tile (a house on a blue rounded square).
"""
import struct
import zlib

BLUE = (0x42, 0x84, 0xF4)
WHITE = (0xFF, 0xFF, 0xFF)


def png(path, w, h, pixel):
    rows = b""
    for y in range(h):
        rows += b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w))

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def home(x, y):
    r = 8
    cx = min(max(x + 0.5, r), 48 - r)
    cy = min(max(y + 0.5, r), 48 - r)
    if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 > r * r:
        return (0, 0, 0, 0)
    # roof: a triangle from (10, 24) over (24, 11) to (38, 24); body: 15..33 x 24..37
    roof = 11 <= y <= 24 and abs(x + 0.5 - 24) <= (y - 11) * 14 / 13
    body = 15 <= x < 33 and 24 <= y < 37
    door = 21 <= x < 27 and 29 <= y < 37
    if (roof or body) and not door:
        return WHITE + (255,)
    return BLUE + (255,)


png("Marker.png", 4, 16, lambda x, y: BLUE + (255,))
png("../../../../../install/AppModules/DUNLIN/M7/AppComs/Images/Homepage/Home.png", 48, 48, home)
