#!/usr/bin/env python3
"""Draws the application icon (a blue envelope on a rounded tile) as app/kelmora.png."""
import struct
import zlib
from pathlib import Path

SIZE = 48


def inside_rounded(x, y, r=9):
    cx = min(max(x, r), SIZE - 1 - r)
    cy = min(max(y, r), SIZE - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def pixel(x, y):
    if not inside_rounded(x, y):
        return (0, 0, 0, 0)
    t = y / (SIZE - 1)
    tile = (int(40 + 30 * t), int(110 + 40 * t), int(200 + 30 * t), 255)
    left, right, top, bottom = 9, 38, 14, 34
    if left <= x <= right and top <= y <= bottom:
        # The flap: two lines from the top corners meeting in the middle.
        mid = (left + right) / 2
        flap_y = top + (mid - abs(x - mid)) * 0.62
        if abs(y - flap_y) < 1.1 or x in (left, right) or y in (top, bottom):
            return (90, 120, 170, 255)
        return (255, 255, 255, 255)
    return tile


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
out = Path(__file__).resolve().parent.parent / "app" / "kelmora.png"
out.write_bytes(png(SIZE, SIZE, rows))
print(out)
