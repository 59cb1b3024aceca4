#!/usr/bin/env python3
"""Writes data/scene.png and data/ball.png, the pictures of the effects
example production: a dusk sky with a bright sun over a chequered floor, and
a small white ball. Standard library only."""
import math
import struct
import zlib
import os


def png(path, w, h, pixel, alpha=False):
    rows = []
    for y in range(h):
        row = bytearray(b'\0')
        for x in range(w):
            row += bytes(pixel(x, y))
        rows.append(bytes(row))

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)

    head = struct.pack('>IIBBBBB', w, h, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', head) + chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) +
                chunk(b'IEND', b''))


def scene(x, y):
    w, h = 256, 128
    horizon = 80
    if y < horizon:
        t = y / horizon
        r, g, b = int(30 + 200 * t), int(20 + 90 * t), int(80 + 40 * (1 - t))
        d = math.hypot(x - 170, y - 52)
        if d < 18:
            r, g, b = 255, 250, 220
        elif d < 30:
            k = (30 - d) / 12
            r, g, b = int(r + (255 - r) * k), int(g + (200 - g) * k), int(b + (120 - b) * k)
        return r, g, b
    # Floor in perspective: squares shrink towards the horizon.
    depth = (y - horizon + 4) / (h - horizon)
    u = (x - w / 2) / (depth * 40)
    v = 6 / depth
    lit = (math.floor(u) + math.floor(v)) % 2 == 0
    shade = 0.35 + 0.65 * depth
    c = 200 if lit else 40
    return int(c * shade), int(c * shade * 0.9), int(c * shade * 1.1) if c * shade * 1.1 < 255 else 255


def ball(x, y):
    d = math.hypot(x - 15.5, y - 15.5)
    if d > 15:
        return 0, 0, 0, 0
    return 255, 255, 255, 255


here = os.path.dirname(os.path.abspath(__file__))
png(os.path.join(here, 'data', 'scene.png'), 256, 128, scene)
png(os.path.join(here, 'data', 'ball.png'), 32, 32, ball, alpha=True)
